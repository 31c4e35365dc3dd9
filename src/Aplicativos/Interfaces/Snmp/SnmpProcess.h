#pragma once
// A pending request on the enterprise subtree iso.3.6.1.4.1.500.1: the block .A.B named by the
// OID (application A, block number B) is read from its application, the block's module
// iso.3.6.1.4.1.500.1.A.B is loaded from the MIB directory, and once both are there Process
// answers the bindings from (or applies them to) the block.
//
// A process answers once: Respond sends the GetResponse; a process deleted before it answered
// sends genErr. The client serialises every call on a process (its process lock).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Snmp/Mib.h"
#include "Aplicativos/Interfaces/Snmp/SnmpMessage.h"
#include "Aplicativos/Interfaces/Snmp/SnmpProcessHost.h"

class SnmpProcess {
public:
    static constexpr std::uint32_t kMaxRestChars = 80;
    static constexpr std::uint32_t kTimeoutMs = 3000;
    static constexpr std::uint16_t kNoTimer = 0xFFFF;

    // What Process answers while it waits for the read of another block.
    static constexpr std::int32_t kPending = -1;

    // What Start reports.
    static constexpr int kFinished = 1;
    static constexpr int kWaiting = 0;

    // `rest` is the request's OID text after the enterprise prefix iso.3.6.1.4.1.500.1.
    SnmpProcess(SnmpProcessHost& host, std::unique_ptr<SnmpMessage> request, std::string rest);
    virtual ~SnmpProcess();
    SnmpProcess(const SnmpProcess&) = delete;
    SnmpProcess& operator=(const SnmpProcess&) = delete;

    virtual int Start();
    // The answer's error status, the bindings filled or applied; or kPending after it has asked
    // for another block (MoveToBlock).
    virtual std::int32_t Process() = 0;
    // The block's application refused the read (the block is unknown): the answer's status, or
    // kPending after it has asked for another block.
    virtual std::int32_t OnReadRefused() { return SnmpPdu::kNoSuchName; }
    // Loads the module and resolves the bindings; false answers noSuchName.
    virtual bool LoadMib();

    // A read answer offered by the client: taken only while no data has arrived and the answer
    // carries the block of this process. True when taken; Answered() tells whether it answered.
    bool OfferReadAnswer(std::uint16_t app, std::uint16_t block, const std::uint16_t* data,
                         std::uint16_t words, std::uint16_t status);

    std::uint16_t App() const { return app_; }
    std::uint16_t Block() const { return block_; }
    bool Answered() const { return answered_; }
    bool DataReceived() const { return dataReceived_; }
    std::uint16_t TimerId() const { return timerId_; }
    void SetTimerId(std::uint16_t id) { timerId_ = id; }
    SnmpMessage& Request() { return *request_; }
    const std::vector<std::uint16_t>& BlockData() const { return data_; }

protected:
    // Where a binding's field starts in the block. Without growth a table row beyond the data
    // gives kRowBeyondData and a scalar beyond it noSuchName; with growth a row beyond the end
    // makes the block one row longer and that row is the one used (tooBig past kMaxBlockWords);
    // every binding of the request that names the same row beyond the end uses that one row.
    std::int32_t GetFieldPointer(const SnmpFieldDescriptor& field, bool mayGrow,
                                 std::uint32_t& offset);
    // Reads application and block from ".A.B..." of `rest`; false when it does not hold them.
    static bool ParseBlock(const std::string& rest, std::uint16_t& app, std::uint16_t& block);
    bool RequestRead();
    // Starts over on another block, dropping the data of the one before: its module is loaded
    // (noSuchName when it does not) and its read asked for (genErr when it cannot be); kPending.
    std::int32_t MoveToBlock(std::uint16_t app, std::uint16_t block);
    bool RequestWrite();
    void Respond(std::int32_t status);
    // Resolves every binding against the module; false when one does not resolve.
    bool ResolveBindings();

    SnmpProcessHost& host_;
    std::unique_ptr<SnmpMessage> request_;
    std::string rest_;
    std::uint16_t app_ = 0;
    std::uint16_t block_ = 0;
    std::uint16_t timerId_ = kNoTimer;
    std::vector<std::uint16_t> data_;
    // Rows named beyond the block's end and the row appended for each, in this request.
    std::map<std::uint32_t, std::uint64_t> appendedRows_;
    std::unique_ptr<Mib> mib_;
    bool dataReceived_ = false;
    bool waiting_ = false;
    bool answered_ = false;
};
