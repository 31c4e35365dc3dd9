#pragma once
// The manager tool's connection. Its first frame must be the opening frame (kind 6, code 17),
// answered {6, 0x8011, 1, word 2, 0} and followed by the version frame {6, 18, client id, 10,
// "V3.00.14" in 20 bytes}; any other first frame is answered {6, code | 0x8000, 2, word 2, 0}
// and ends the connection. Then the credential login (kind 6, code 16, the login text of
// ToolClient.h) answered {6, 0x8010, 1 accepted / 2 refused / 3 held, word 2, 0}; until one is
// accepted every other frame is answered {6, code | 0x8000, 0, 0, 0} and nothing is relayed to
// the tool. The server's login front (ToolFront, following OrvoManagerServer::Rules) reads all
// of that up to the first accepted login, so the client is made logged in. A later refused
// credential login ends the credential session; the third refusal in a row ends the connection.
//
// After the login:
//   kind 3  {3, code, app, block, count, data}: for a console application (app >= 10000) code
//           3 clears, 4 reads and 5 writes its parameter block through the parameter store; for
//           an exchange object codes 2 to 5 go to the exchange's 118 (ProgConverter.h). The
//           answers come back as the kind-3 frames 0x8003, 0x8004, 0x8005.
//   kind 6  code 16: a new credential login; others: MSG_IOCTRL (destination word 2)
//   others  {6, code | 0x8000, 0, 0, 0}
// The tool sees the requests and answers of kind 6, the traps of every origin but the three
// bridge servers (10204's as application 10200) and the store's answers.

#include <cstdint>
#include <vector>

#include "Aplicativos/Interfaces/Prog/ProgConverter.h"
#include "Aplicativos/Interfaces/ToolServer/ToolClient.h"

class OrvoManagerClient final : public ToolClient {
public:
    static constexpr std::uint16_t kOpeningCode = 17;
    static constexpr std::uint16_t kLoginCode = 16;
    static constexpr std::uint16_t kVersionCode = 18;
    static constexpr const char* kVersionText = "V3.00.14";
    static constexpr std::size_t kVersionBytes = 20;
    static constexpr const char* kOpeningUser = "OrvoManager";
    static constexpr int kMaxRefusedLogins = 3;

    OrvoManagerClient(const ToolFamily& family, std::uint16_t id, ToolServer& server,
                      Handle socket);
    ~OrvoManagerClient() override;

    // The version frame that follows the opening's answer, for the client of that id.
    static std::vector<std::uint16_t> VersionFrame(std::uint16_t id);

protected:
    void Login(const ToolFrame& frame) override;
    bool IsLoginFrame(const ToolFrame& frame) const override;
    void SizeVerifyAndCorrect(const ToolFrame& frame) override;
    bool RelaysIoCtrl() const override { return true; }
    bool RelaysTrap(std::uint16_t origin, std::uint16_t& appWord) const override;
    bool MayShutDown(std::uint16_t destination) const override;

    void OnReadMemoriaAnswer(std::uint16_t app, std::uint16_t bloco, const std::uint16_t* data,
                             std::uint16_t words, std::uint16_t status) override;
    void OnClearMemoriaAnswer(std::uint16_t app, std::uint16_t bloco,
                              std::uint16_t status) override;
    void OnWriteMemoriaAnswer(std::uint16_t app, std::uint16_t bloco,
                              std::uint16_t status) override;

private:
    void CredentialLogin(const ToolFrame& frame);
    void Parameters(const ToolFrame& frame);

    ProgConverter converter_;
    int refused_ = 0;  // the connection's thread only
};
