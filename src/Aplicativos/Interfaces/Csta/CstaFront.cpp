#include "Aplicativos/Interfaces/Csta/CstaFront.h"

#include <algorithm>
#include <vector>

#include "Aplicativos/Interfaces/Csta/ACSE/AcseControler.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"
#include "Aplicativos/Interfaces/Csta/CstaAgente.h"
#include "Aplicativos/Interfaces/Csta/CstaFramer.h"
#include "Aplicativos/Interfaces/Csta/CstaServer.h"
#include "Aplicativos/Interfaces/Csta/Tipos/AcseAARQ.h"
#include "Util/LogLimiter.h"

namespace {

constexpr std::size_t kLengthBytes = 2;

// What the front keeps of a connection between its frames.
struct Refusals : LoginFront::Connection::State {
    int count = 0;
};

// An APDU with its length in front, as the framer sends it.
std::vector<std::uint8_t> Framed(const std::vector<std::uint8_t>& apdu) {
    std::vector<std::uint8_t> frame(kLengthBytes + apdu.size());
    frame[0] = static_cast<std::uint8_t>(apdu.size() >> 8);
    frame[1] = static_cast<std::uint8_t>(apdu.size() & 0xFF);
    std::copy(apdu.begin(), apdu.end(), frame.begin() + kLengthBytes);
    return frame;
}

void Wipe(std::string& password) {
    std::fill(password.begin(), password.end(), '\0');
}

}  // namespace

bool CstaFront::Known(const std::string& address) {
    return server_.KnownPeer(address);
}

LoginFront::Step CstaFront::Read(LoginFront::Connection& c) {
    using Step = LoginFront::Step;
    // The framer's rule: a partial frame followed by too long a pause is dropped.
    const std::size_t before = c.Bytes().size() - c.Fresh();
    if (before != 0 && c.Quiet() * 1000.0 > CstaFramer::kPartialFrameMs) c.Take(before);
    // No APDU is empty: a frame of length 0 is skipped.
    while (c.Bytes().size() >= kLengthBytes && c.Bytes()[0] == 0 && c.Bytes()[1] == 0)
        c.Take(kLengthBytes);
    const std::vector<std::uint8_t>& bytes = c.Bytes();
    if (bytes.size() < kLengthBytes) return Step::kMore;
    const std::uint32_t length = (std::uint32_t{bytes[0]} << 8) | bytes[1];
    if (bytes.size() < kLengthBytes + length) return Step::kMore;
    const std::uint8_t* apdu = bytes.data() + kLengthBytes;
    if (apdu[0] == AcseAARQ::kIdentifier) return Associate(c, apdu, length);
    const std::vector<std::uint8_t> answer = CstaAgente::UnassociatedAnswer(apdu, length);
    c.Take(kLengthBytes + length);
    if (!answer.empty()) c.Reply(Framed(answer));
    return Step::kAnswered;
}

LoginFront::Step CstaFront::Associate(LoginFront::Connection& c, const std::uint8_t* apdu,
                                      std::uint32_t length) {
    using Step = LoginFront::Step;
    AcseAARQ aarq;
    bool decoded = true;
    try {
        BER_Buffer buffer(apdu, length);
        ::Decode(aarq, buffer);
    } catch (const BER_Error&) {
        decoded = false;
    } catch (const CstaRejectProblem&) {
        decoded = false;
    }
    std::vector<std::uint8_t> answer;
    bool refused = false;
    if (!decoded) {
        // Not answered, as a client answers no APDU that does not decode.
    } else if (!server_.IsCtiEnabled() || !server_.IsPabxLinkUp()) {
        answer = AcseControler::AbortApdu();
    } else if (server_.AssociationHeldOff(c.Address(), aarq.user)) {
        answer = AcseControler::HeldAARE();
        refused = true;
    } else if (server_.IsAssociationPassword(aarq.password)) {
        Wipe(aarq.password);
        // The AARQ stays first among the bytes the client is handed: it answers it itself.
        return Step::kAccept;
    } else {
        // Counted before the peer hears of it, so its next try meets the count.
        server_.AssociationRefused(c.Address(), aarq.user);
        answer = AcseControler::RefusingAARE();
        refused = true;
    }
    Wipe(aarq.password);
    c.Take(kLengthBytes + length);
    if (!answer.empty()) c.Reply(Framed(answer));
    if (!refused) return Step::kAnswered;
    if (!c.state) c.state = std::make_unique<Refusals>();
    auto& refusals = static_cast<Refusals&>(*c.state);
    if (++refusals.count < CstaServer::kMaxRefusalsPerConnection) return Step::kAnswered;
    const std::string cause = "CstaServer refusals";
    LimitedPeerLogLine(c.Known() ? KnownPeerCause(cause) : cause, c.Address(), LogLevel::Notice,
                       "CstaServer: %d associações recusadas de %s, conexão encerrada",
                       refusals.count, c.Address().c_str());
    return Step::kClose;
}

void CstaFront::Accept(LoginFront::Handle socket, LoginFront::Connection& c) {
    server_.AcceptClient(socket, c.TakeAll());
}
