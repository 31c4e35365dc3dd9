#pragma once
// The billing server (10116, "BilhetTcpServer", site id + 52000): one billing collector at a
// time, its client with the fixed id 10105. Its login is the user "TablFwwlouu" with the
// exchange's billing password: the text of block 7 of the exchange's application 10, read when
// the link comes up (TRAP_CONNECT 1 from 10204, which also subscribes to its changes) and at an
// accept (at most every kPasswordReadMs, so that a peer opening connections without end does not
// have the exchange asked as often); until the exchange has answered it is the built-in
// password.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Aplicativos/Interfaces/ToolServer/ToolServer.h"

class BilhetServer final : public ToolServer {
public:
    static const ToolFamily kFamily;
    static constexpr std::uint16_t kClientId = 10105;
    static constexpr const char* kUser = "TablFwwlouu";
    static constexpr std::uint16_t kPasswordBlock = 7;
    static constexpr std::uint32_t kPasswordReadMs = 1000;

    BilhetServer(std::uint16_t id, Bridge* host);
    ~BilhetServer() override;

    bool CheckAccount(const std::string& user, const std::string& password) override;
    void OnTrap(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                std::uint16_t words) override;

protected:
    std::unique_ptr<ToolClient> CreateClient(std::uint16_t id, Handle socket) override;
    void OnAccepting() override;
    void OnReadMemoriaAnswer(std::uint16_t app, std::uint16_t bloco, const std::uint16_t* data,
                             std::uint16_t words, std::uint16_t status) override;
    void OnSubscribedMemoriaChanged(std::uint16_t app, std::uint16_t bloco,
                                    const std::uint16_t* data, std::uint16_t words) override;

private:
    void TakePassword(std::uint16_t app, std::uint16_t bloco, const std::uint16_t* data,
                      std::uint16_t words);

    mutable std::mutex passwordMutex_;
    std::string password_;
    // The last read at an accept (the listening thread's).
    bool readAtAccept_ = false;
    std::uint32_t readAtAcceptTick_ = 0;
};
