// An application the exchange must reach registers its id with the bridge status application
// while it exists, and turns the link-state answer into a trap of its own.

#include "Aplicativos/Interfaces/AplicacaoConectadaPabx.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "MiddleWare/MiddleWareWorld.h"
#include "MiddleWare/Router.h"
#include "MiddleWare/Vocabulario.h"
#include "support/DebugCapture.h"

namespace {

// Logs each trap as "trap <origin> <code> <first word>", with -1 when the trap carries no words,
// so the test can wait for an exact line.
class LinkedApp : public AplicacaoConectadaPabx {
public:
    LinkedApp(Bridge* host, EventLog& log) : AplicacaoConectadaPabx(10150, host), log_(log) {}
    ~LinkedApp() override { SetHost(nullptr); }
    void OnTrap(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                std::uint16_t words) override {
        log_.Add("trap " + std::to_string(origin) + " " + std::to_string(code) + " " +
                 std::to_string(words > 0 ? data[0] : -1));
    }

private:
    EventLog& log_;
};

// Polls up to 1000 times 10 ms, about ten seconds, for a message; answers no words on a timeout or
// a failed receive, else sets code and answers the payload.
std::vector<std::uint16_t> Next(Mailbox& box, std::uint16_t& code) {
    for (int i = 0; i < 1000 && box.Pending() == 0; ++i)
        Task::Sleep(10);
    if (box.Pending() == 0) return {};
    const Mensagem* m = nullptr;
    if (Mensagens::Receive(box, m) < 0) return {};
    code = m->code;
    return {m->Payload(), m->Payload() + m->words};
}

TEST(AplicacaoConectadaPabx, RegistersWithTheStatusApplicationWhileItExists) {
    MiddleWareWorld world;
    EventLog log;
    Router host("R");
    host.Start();
    auto status = Mensagens::CreateMailbox("status", 0);
    Mensagens::SetAcceptance(*status, 0, {ObjectId::APP_PONTE_STATUS}, {});
    auto app = std::make_unique<LinkedApp>(&host, log);
    std::uint16_t code = 0;
    // Creating the application sends IOCTRL_APP_REGISTER carrying its id, 10150, to the status
    // application.
    EXPECT_EQ(Next(*status, code), std::vector<std::uint16_t>{10150});
    EXPECT_EQ(code, IoCtrl::IOCTRL_APP_REGISTER);

    // The answer to "is the link up?" becomes a TRAP_CONNECT; other answers are ignored.
    const std::uint16_t up[] = {1};
    // Of these three answers only the CONNECTED answer from APP_PONTE_STATUS makes a trap: the
    // STATE answer and the CONNECTED answer from 10999 are dropped.
    Mensagens::Send(nullptr, ObjectId::APP_PONTE_STATUS, 10150, MSG_IOCTRL,
                    Status::AnswerOf(IoCtrl::IOCTRL_STATE), up, 1);
    Mensagens::Send(nullptr, 10999, 10150, MSG_IOCTRL, Status::AnswerOf(IoCtrl::IOCTRL_CONNECTED),
                    up, 1);
    Mensagens::Send(nullptr, ObjectId::APP_PONTE_STATUS, 10150, MSG_IOCTRL,
                    Status::AnswerOf(IoCtrl::IOCTRL_CONNECTED), up, 1);
    ASSERT_TRUE(log.WaitFor("trap 10204 4 1"));
    // Exactly one trap line was logged, so neither ignored answer made one.
    EXPECT_EQ(log.Lines().size(), 1u);

    DebugCapture capture(true);
    const std::uint16_t now[] = {Apl::START_NOW};
    // A start with START_NOW from APP_STARTUP makes the application report its start on the debug
    // output.
    Mensagens::Send(nullptr, ObjectId::APP_STARTUP, 10150, MSG_APLICACAO, Apl::APL_START, now, 1);
    EXPECT_TRUE(capture.WaitFor("Aplicação 10150 inicializou", std::chrono::seconds(10)));

    // Destroying the application sends IOCTRL_APP_UNREGISTER with the same id.
    app.reset();
    EXPECT_EQ(Next(*status, code), std::vector<std::uint16_t>{10150});
    EXPECT_EQ(code, IoCtrl::IOCTRL_APP_UNREGISTER);
    Mensagens::DestroyMailbox(status);
}

}  // namespace
