/*
 * Runs the login phase of a tool connection for LoginFront. The bytes a connection has gathered
 * are fed to its own ToolFrameReceiver, and each whole frame goes to Frame, which answers, closes,
 * or accepts by handing the login to the ToolServer. For the manager tool, Open reserves a client
 * id through Reserve. openings_ tracks that id until Accept passes it on or Gone frees it. All
 * per-connection state lives in ToolFront::State, made on the first Read of each connection.
 */
#include "Aplicativos/Interfaces/ToolServer/ToolFront.h"

#include <algorithm>
#include <vector>

#include "Aplicativos/Interfaces/ToolServer/ToolClient.h"
#include "Aplicativos/Interfaces/ToolServer/ToolFrame.h"
#include "Aplicativos/Interfaces/ToolServer/ToolFrameReceiver.h"
#include "Aplicativos/Interfaces/ToolServer/ToolServer.h"
#include "MiddleWare/ControleDeId.h"
#include "MiddleWare/Vocabulario.h"
#include "RTOS/DebugPrint.h"
#include "RTOS/Erro.h"
#include "Util/LogLimiter.h"

// What the front keeps of a connection between its frames.
struct ToolFront::State : LoginFront::Connection::State {
    explicit State(std::uint16_t maxPayload) : receiver(maxPayload) {}

    ToolFrameReceiver receiver;
    std::size_t fed = 0;  // bytes at the start of Connection::Bytes() the receiver has had
    // Set once the manager tool's opening is accepted; from then on Frame expects the login.
    bool opened = false;
    // Logins refused after the opening, compared with rules.tries.
    int refused = 0;
    ToolLogin login;  // the accepted one
};

namespace {

// A frame too long to encode is not sent: false is returned without calling Reply.
bool SendWords(LoginFront::Connection& c, const std::vector<std::uint16_t>& words) {
    std::vector<std::uint8_t> bytes;
    return ToolFrame::Encode(words.data(), words.size(), bytes) && c.Reply(bytes);
}

}  // namespace

const char* ToolFront::FrontName() const {
    return server_.Family().taskName;
}

bool ToolFront::Known(const std::string& address) {
    server_.OnConnection();
    return server_.KnownPeer(address);
}

LoginFront::Step ToolFront::Read(LoginFront::Connection& c) {
    // Made on the first read and sized to the family's maximum payload, so a partial frame carries
    // over from one read to the next.
    if (!c.state) c.state = std::make_unique<State>(server_.Family().maxPayload);
    auto& state = static_cast<State&>(*c.state);
    const ToolFamily& family = server_.Family();
    while (state.fed < c.Bytes().size()) {
        const ToolFrameReceiver::Result result =
            state.receiver.Feed(c.Bytes()[state.fed++], c.Tick());
        if (result == ToolFrameReceiver::Result::kFrame) {
            // Only the bytes up to the end of this frame are taken. Anything after it stays in
            // Bytes(), and Accept hands it to the client through TakeAll.
            c.Take(state.fed);
            state.fed = 0;
            const std::vector<std::uint8_t>& payload = state.receiver.Payload();
            return Frame(c, state, ToolFrame(payload.data(), payload.size()));
        }
        if (result == ToolFrameReceiver::Result::kOversize) {
            // Said as the client's framer says it.
            if (family.oversizeReport != nullptr) {
                Erro(101, "%s", family.oversizeReport);
            } else {
                DebugPrintf("%s: quadro de %u bytes maior que %u descartado\n", family.clientName,
                            static_cast<unsigned>(state.receiver.Length()),
                            static_cast<unsigned>(state.receiver.MaxPayload()));
            }
        }
        // Between frames nothing read is kept: bytes outside a frame, or a frame dropped.
        if (state.receiver.State() == 0) {
            c.Take(state.fed);
            state.fed = 0;
        }
    }
    return LoginFront::Step::kMore;
}

void ToolFront::Answer(LoginFront::Connection& c, const ToolFrame& frame, std::uint16_t status) {
    // The answer is {MSG_IOCTRL, answer code, status, word 2 of the request, 0}.
    SendWords(c, {MSG_IOCTRL, Status::AnswerOf(frame.Code()), status, frame.Word(2), 0});
}

LoginFront::Step ToolFront::Frame(LoginFront::Connection& c, State& state, const ToolFrame& frame) {
    using Step = LoginFront::Step;
    const ToolServer::LoginRules rules = server_.Rules();
    // A nonzero opening code marks the manager tool's rules: its opening comes first, then any
    // number of frames until its login.
    if (rules.openingCode != 0) {
        if (!state.opened) return Open(c, state, frame);
        if (frame.Kind() != MSG_IOCTRL || frame.Code() != rules.loginCode) {
            // Nothing is served before the login.
            SendWords(c, {MSG_IOCTRL, Status::AnswerOf(frame.Code()), 0, 0, 0});
            return Step::kAnswered;
        }
    } else if (frame.Code() != rules.loginCode) {
        Answer(c, frame, ToolClient::kLoginNotALogin);
        return Step::kClose;
    }
    std::string user;
    // CheckLogin also records the outcome with the login guard; user is set only when the frame
    // parses.
    std::uint16_t status = server_.CheckLogin(c.Address(), frame, user);
    if (status == ToolClient::kLoginAccepted) {
        // A right login still needs a place. TakeSlot counts it before the client exists, so two
        // logins at the same moment cannot both take the last place.
        if (server_.TakeSlot()) {
            state.login.user = user;
            state.login.code = frame.Code();
            state.login.word2 = frame.Word(2);
            // The whole login frame is kept so the client can finish the login from it.
            state.login.frame.assign(frame.Data(), frame.Data() + frame.Bytes());
            return Step::kAccept;
        }
        DebugPrintf("%s: login de %s recusado, o servidor já tem %zu ferramentas\n",
                    server_.Family().taskName, c.Address().c_str(), server_.Slots());
        // A right password refused for want of a place is answered like a wrong one, but the
        // refusal hook is not called.
        status = ToolClient::kLoginRefused;
    } else if (status == ToolClient::kLoginRefused && rules.openingCode == 0) {
        // Refused unchecked while held off: the refusal that began the hold has raised the alarm
        // already.
        server_.OnLoginRefused();
    }
    Answer(c, frame, status);
    // Example with tries 3: the first and second refusals are answered and the connection is kept,
    // and the third closes it. Without an opening code every refusal closes.
    if (rules.openingCode != 0 && ++state.refused < rules.tries) return Step::kAnswered;
    return Step::kClose;
}

LoginFront::Step ToolFront::Open(LoginFront::Connection& c, State& state, const ToolFrame& frame) {
    const ToolServer::LoginRules rules = server_.Rules();
    if (frame.Kind() != MSG_IOCTRL || frame.Code() != rules.openingCode) {
        Answer(c, frame, ToolClient::kLoginRefused);
        return LoginFront::Step::kClose;
    }
    // 0 means no id could be reserved: either every opening is held by a known address, or the
    // pool has no free id.
    const std::uint16_t id = Reserve(c);
    if (id == 0) {
        Answer(c, frame, ToolClient::kLoginRefused);
        return LoginFront::Step::kClose;
    }
    state.opened = true;
    state.login.id = id;
    Answer(c, frame, ToolClient::kLoginAccepted);
    // The opening frame built by the server names the reserved id.
    SendWords(c, server_.OpeningFrame(id));
    return LoginFront::Step::kAnswered;
}

std::uint16_t ToolFront::Reserve(LoginFront::Connection& c) {
    if (openings_.size() >= kMaxOpenings) {
        // Strangers give way first, the oldest first; a known newcomer may take a known one's.
        auto victim = std::find_if(openings_.begin(), openings_.end(),
                                   [](const LoginFront::Connection* o) { return !o->Known(); });
        // A stranger newcomer never displaces a known address; a known newcomer displaces the
        // oldest opening.
        if (victim == openings_.end() && c.Known()) victim = openings_.begin();
        if (victim == openings_.end()) {
            LimitedPeerLogLine(std::string(FrontName()) + " openings full", c.Address(),
                               LogLevel::Notice,
                               "%s: abertura de %s recusada (limite: %zu aberturas sem login, "
                               "todas de endereços conhecidos)",
                               FrontName(), c.Address().c_str(), kMaxOpenings);
            return 0;
        }
        LoginFront::Connection& old = **victim;
        const std::string cause = std::string(FrontName()) + " evicted opening";
        LimitedPeerLogLine(old.Known() ? KnownPeerCause(cause) : cause, old.Address(),
                           LogLevel::Notice,
                           "%s: conexão sem login mais antiga de %s fechada para uma nova de %s "
                           "(limite: %zu aberturas sem login)",
                           FrontName(), old.Address().c_str(), c.Address().c_str(), kMaxOpenings);
        old.Drop();  // gives its id back (Gone)
    }
    const std::uint16_t id = ControleDeId::AllocId();
    // Both 0 and APP_NONE from the pool mean no id is free.
    if (id == 0 || id == ObjectId::APP_NONE) {
        LimitedLogLine(std::string(FrontName()) + " no id", LogLevel::Warning,
                       "%s: sem id livre, conexão recusada", FrontName());
        server_.OnNoFreeId();
        return 0;
    }
    // Drop went through Gone, which removed the evicted connection from openings_, so the list is
    // below the limit again before this push.
    openings_.push_back(&c);
    return id;
}

// openings_ stops tracking the connection. The reserved id, if any, travels in state.login to
// AcceptClient together with every byte still unread.
void ToolFront::Accept(LoginFront::Handle socket, LoginFront::Connection& c) {
    auto& state = static_cast<State&>(*c.state);
    // The id reserved at the opening goes to the client.
    openings_.remove(&c);
    server_.AcceptClient(socket, std::move(state.login), c.TakeAll());
}

// Only a connection that reserved an id has anything to give back, and clearing login.id makes a
// second call do nothing.
void ToolFront::Gone(LoginFront::Connection& c) {
    if (!c.state) return;
    auto& state = static_cast<State&>(*c.state);
    if (state.login.id == 0) return;
    openings_.remove(&c);
    ControleDeId::FreeId(state.login.id);
    state.login.id = 0;
}
