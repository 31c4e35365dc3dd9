#pragma once
// One request of a peer, from its arrival to its answer. Every binding is answered for its own
// OID, whatever it names:
//   iso.3.6.1.2.1.1...                      the system group (a minimal answer)
//   iso.3.6.1.4.1.500.1.10009.1001.1.x.0    the agent's own objects (the host's)
//   iso.3.6.1.4.1.500.1.A.B...              a field of block B of application A (session
//                                           needed): the block is read from its application
//                                           and described by its module (MIB file)
// Each block the request needs is read once, all of them at the same time; Process runs again
// whenever one arrives, until it no longer waits. An error answers with the error status, the
// 1-based index of the binding it concerns and the bindings as they were sent.
//
// A process answers once: Respond sends the GetResponse; a process deleted before it answered
// sends genErr. The client serialises every call on a process (its process lock).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Aplicativos/Interfaces/Snmp/Mib.h"
#include "Aplicativos/Interfaces/Snmp/SnmpMessage.h"
#include "Aplicativos/Interfaces/Snmp/SnmpProcessHost.h"

class SnmpProcess {
public:
    // How long a request waits for the blocks it reads before it answers genErr.
    static constexpr std::uint32_t kTimeoutMs = 3000;
    static constexpr std::uint16_t kNoTimer = 0xFFFF;

    // What Process answers while block reads are out.
    static constexpr std::int32_t kPending = -1;

    // What Start reports.
    static constexpr int kFinished = 1;
    static constexpr int kWaiting = 0;

    static constexpr const char* kEnterprise = "iso.3.6.1.4.1.500.1";
    static constexpr const char* kLocalPrefix = "iso.3.6.1.4.1.500.1.10009.1001.1";
    static constexpr const char* kSystemPrefix = "iso.3.6.1.2.1.1";
    // The system group's one object, and what a Get of it answers.
    static constexpr const char* kSysDescr = "iso.3.6.1.2.1.1.1.0";
    static constexpr const char* kSysDescrText = "iso.3.6.1.4.1.500.1.10009.1001.1.1.0";

    // `session`: the request's community has the peer's open session.
    SnmpProcess(SnmpProcessHost& host, std::unique_ptr<SnmpMessage> request, bool session);
    virtual ~SnmpProcess();
    SnmpProcess(const SnmpProcess&) = delete;
    SnmpProcess& operator=(const SnmpProcess&) = delete;

    // The wait for block reads of the requests started from now on (kTimeoutMs unless set);
    // tests of a block that never comes shorten it.
    static void SetTimeoutMs(std::uint32_t ms) { timeoutMs_.store(ms); }
    static std::uint32_t TimeoutMs() { return timeoutMs_.load(); }

    // Runs Process: answered at once (kFinished) or waiting for block reads (kWaiting).
    int Start();
    // The answer's error status (with errorIndex_ naming the binding of an error), the bindings
    // filled or applied; or kPending while a block it needs is still being read.
    virtual std::int32_t Process() = 0;

    // A read answer offered by the client: taken when this process asked for that block and has
    // not had it yet. True when taken; Answered() tells whether it answered.
    bool OfferReadAnswer(std::uint16_t app, std::uint16_t block, const std::uint16_t* data,
                         std::uint16_t words, std::uint16_t status);

    bool Answered() const { return answered_; }
    std::uint16_t TimerId() const { return timerId_; }
    void SetTimerId(std::uint16_t id) { timerId_ = id; }
    SnmpMessage& Request() { return *request_; }

    // What an OID names.
    enum class Kind { kSystem, kLocal, kBlock, kOther };
    static Kind Classify(const std::string& oid);
    // Reads application and block from ".A.B..." of `rest`; false when it does not hold them.
    static bool ParseBlock(const std::string& rest, std::uint16_t& app, std::uint16_t& block);
    // "iso.3.6..." for the numbers 1.3.6...
    static std::string ArcsText(const std::vector<std::uint32_t>& arcs);

protected:
    // One block the request needs.
    struct BlockRead {
        std::shared_ptr<const Mib> mib;
        std::vector<std::uint16_t> data;
        bool received = false;
        std::int32_t status = kPending;  // kNoError once its data is here
    };
    // A block under change by a Set.
    struct Work {
        std::vector<std::uint16_t> data;
        // Rows named beyond the block's end and the row appended for each.
        std::map<std::uint32_t, std::uint64_t> appendedRows;
    };

    // The block's read: kNoError with `read` set once its data is here; kPending after asking
    // for it (once); noSuchName when it has no module or its application refused it; genErr
    // when the read cannot be sent.
    std::int32_t Need(std::uint16_t app, std::uint16_t block, BlockRead*& read);
    // The block of an enterprise OID: needs the session (genErr) and ".A.B" (noSuchName).
    std::int32_t NeedBlockOf(const std::string& oid, BlockRead*& read);
    // Where a field starts in `data`. Without growth a table row beyond the data gives
    // kRowBeyondData and a scalar beyond it noSuchName; with growth a row beyond the end makes
    // the block one row longer and that row is the one used (tooBig past kMaxBlockWords); every
    // binding of the request that names the same row beyond the end uses that one row.
    static std::int32_t GetFieldPointer(const SnmpFieldDescriptor& field,
                                        std::vector<std::uint16_t>& data,
                                        std::map<std::uint32_t, std::uint64_t>* appendedRows,
                                        std::uint32_t& offset);
    // The value of one OID as a Get answers it.
    std::int32_t GetValue(const std::string& oid, SnmpObjectSyntax& value);
    // An error of the binding at `position` (1-based, in the message's order).
    std::int32_t Fail(std::int32_t status, std::size_t position);
    void Respond(std::int32_t status);

    SnmpProcessHost& host_;
    std::unique_ptr<SnmpMessage> request_;
    const bool session_;
    // The bindings in the message's order.
    std::vector<SnmpVarBind*> bindings_;
    std::map<std::pair<std::uint16_t, std::uint16_t>, BlockRead> blocks_;
    std::size_t errorIndex_ = 0;
    std::uint16_t timerId_ = kNoTimer;
    bool answered_ = false;

private:
    static inline std::atomic<std::uint32_t> timeoutMs_{kTimeoutMs};
};
