/*
 * Serves one manager tool connection once the server's login front has let it in. Frames from the
 * tool arrive at SizeVerifyAndCorrect, which sends kind-3 parameter frames to Parameters and
 * kind-6 login frames to CredentialLogin, forwards other kind-6 frames as IOCTRL and answers every
 * other kind as not served. Parameters keeps console applications in the local data bank and sends
 * all others to the exchange through converter_. The store's answers come back through the three
 * On...MemoriaAnswer callbacks and reach the tool only while the client is logged in. refused_
 * counts consecutive refused credential logins, and an accepted login resets it.
 */
#include "Aplicativos/Interfaces/OrvoManager/OrvoManagerClient.h"

#include <string>

#include "Aplicativos/Interfaces/ToolServer/ToolServer.h"
#include "Aplicativos/Interfaces/ToolServer/ToolText.h"
#include "MiddleWare/Vocabulario.h"
#include "RTOS/DebugPrint.h"

namespace {
// Data starts at word 5 of a kind-3 frame, so Parameters reads the count from word 4 and copies
// the data from here on.
constexpr std::size_t kParameterHeaderWords = 5;  // {3, code, app, block, count}
}

// converter_ takes this client as its sender, so the requests it builds go out through this
// client.
OrvoManagerClient::OrvoManagerClient(const ToolFamily& family, std::uint16_t id, ToolServer& server,
                                     Handle socket)
    : ToolClient(family, id, server, socket), converter_(*this) {
    SetUser(kOpeningUser);
}

// CloseClient runs before the disconnection line is built from the peer address and traced.
OrvoManagerClient::~OrvoManagerClient() {
    CloseClient();
    const std::string line = "Desconexão do ip " + PeerAddress();
    TraceText(line.c_str());
}

// Before login every frame is treated as a login frame; after login a kind-6 code-16 frame still
// is, so a repeated credential login is handled as a login again.
bool OrvoManagerClient::IsLoginFrame(const ToolFrame& frame) const {
    return !IsLoggedIn() || (frame.Kind() == MSG_IOCTRL && frame.Code() == kLoginCode);
}

// Only a kind-6 code-16 frame is checked as credentials; any other frame gets the not-served
// answer.
void OrvoManagerClient::Login(const ToolFrame& frame) {
    if (frame.Kind() == MSG_IOCTRL && frame.Code() == kLoginCode) {
        CredentialLogin(frame);
    } else {
        AnswerNotServed(frame);
    }
}

// The header is {6, 18, id, word count} and the packed text follows. With kVersionBytes 20 the
// count is 10, so id 7 gives {6, 18, 7, 10} followed by 10 text words.
std::vector<std::uint16_t> OrvoManagerClient::VersionFrame(std::uint16_t id) {
    std::vector<std::uint16_t> version = {MSG_IOCTRL, kVersionCode, id, kVersionBytes / 2};
    const auto text = ToolText::Pack(kVersionText, kVersionBytes);
    version.insert(version.end(), text.begin(), text.end());
    return version;
}

// A login is accepted only when CheckLogin accepts and a slot can be taken. If no slot is free, an
// accepted status is answered as kLoginRefused, while kLoginHeld is answered as held.
void OrvoManagerClient::CredentialLogin(const ToolFrame& frame) {
    const std::uint16_t status = CheckLogin(frame);
    const bool accepted = status == kLoginAccepted && TakeSlot();
    SendLoginAnswer(frame, accepted               ? kLoginAccepted
                           : status == kLoginHeld ? kLoginHeld
                                                  : kLoginRefused);
    // On acceptance the refusal count restarts. A client that was already logged in only reloads
    // its trace flag for the user; otherwise it is marked logged in.
    if (accepted) {
        refused_ = 0;
        if (IsLoggedIn()) {
            SetTrace(Server().GetAccountFlag(User()));
        } else {
            MarkLoggedIn();
        }
        return;
    }
    // Any refusal logs the client out. With kMaxRefusedLogins 3 the third refusal in a row closes
    // the connection; refused, refused, accepted, refused leaves refused_ at 1.
    MarkLoggedOut();
    if (++refused_ >= kMaxRefusedLogins) CloseSelf();
}

// Login frames are also handled here, so a credential login after the first takes the same path.
// Other IOCTRL frames only add a debug line when ForwardIoCtrl reports success.
void OrvoManagerClient::SizeVerifyAndCorrect(const ToolFrame& frame) {
    switch (frame.Kind()) {
        case MSG_APLICACAO:
            Parameters(frame);
            return;
        case MSG_IOCTRL:
            if (frame.Code() == kLoginCode) {
                CredentialLogin(frame);
            } else if (ForwardIoCtrl(frame)) {
                DebugPrintf("\tsend ioctrl end;\n");
            }
            return;
        default:
            AnswerNotServed(frame);
            return;
    }
}

// The count comes from word 4, limited through Bounded by the data start and the family's
// sizeReport, and that many words are taken from word 5. Applications at or above
// APP_CONSOLE_FIRST stay in the local data bank, where an unknown code is dropped without an
// answer.
void OrvoManagerClient::Parameters(const ToolFrame& frame) {
    const std::uint16_t code = frame.Code();
    const std::uint16_t app = frame.Word(2);
    const std::uint16_t block = frame.Word(3);
    const std::uint16_t count = frame.Bounded(4, kParameterHeaderWords, Family().sizeReport);
    const auto data = frame.WordsFrom(kParameterHeaderWords, count);
    if (app >= ObjectId::APP_CONSOLE_FIRST) {
        switch (code) {
            case Apl::APL_CLEAR:
                DataBankClear(GetId(), app, block);
                return;
            case Apl::APL_READ:
                DataBankRead(GetId(), app, block);
                return;
            case Apl::APL_WRITE:
                DataBankWrite(GetId(), app, block, data.data(), count);
                return;
            default:
                return;
        }
    }
    // Other applications go to the exchange through converter_. Only a write carries the data, and
    // any other code is dropped without an answer.
    switch (code) {
        case Apl::APL_GET_DEFAULT:
        case Apl::APL_CLEAR:
        case Apl::APL_READ:
            converter_.SendDbRequest(code, app, block);
            return;
        case Apl::APL_WRITE:
            converter_.SendDbRequest(code, app, block, data.data(), count);
            return;
        default:
            return;
    }
}

// Traps from the three bridge servers are not relayed. A trap from APP_PONTE_STATUS is relayed
// under APP_PONTE_SERIAL's number, and every other origin keeps its own.
bool OrvoManagerClient::RelaysTrap(std::uint16_t origin, std::uint16_t& appWord) const {
    if (origin == ObjectId::APP_PONTE_SERIAL || origin == ObjectId::APP_PONTE_ETH ||
        origin == ObjectId::APP_PONTE_ETHHDLC)
        return false;
    appWord = origin == ObjectId::APP_PONTE_STATUS ? ObjectId::APP_PONTE_SERIAL : origin;
    return true;
}

// A shutdown is allowed only when it is addressed to this client's own server.
bool OrvoManagerClient::MayShutDown(std::uint16_t destination) const {
    return destination == Server().GetId();
}

// Read, clear and write answers that arrive while the client is logged out are dropped; otherwise
// ProgConverter builds the kind-3 answer frame.
void OrvoManagerClient::OnReadMemoriaAnswer(std::uint16_t app, std::uint16_t bloco,
                                            const std::uint16_t* data, std::uint16_t words,
                                            std::uint16_t status) {
    if (IsLoggedIn()) SendFrame(ProgConverter::ReadAnswer(app, bloco, data, words, status));
}

void OrvoManagerClient::OnClearMemoriaAnswer(std::uint16_t app, std::uint16_t bloco,
                                             std::uint16_t status) {
    if (IsLoggedIn()) SendFrame(ProgConverter::ClearAnswer(app, bloco, status));
}

void OrvoManagerClient::OnWriteMemoriaAnswer(std::uint16_t app, std::uint16_t bloco,
                                             std::uint16_t status) {
    if (IsLoggedIn()) SendFrame(ProgConverter::WriteAnswer(app, bloco, status));
}
