/*
 * Holds the part of a tool connection that all families share. The client is built from its family
 * and server, joins the host and announces itself in Attach, and then either takes an accepted
 * login in FinishLogin or handles frames on the connection's thread. Each frame goes to Login or
 * to the family's handling, throttled by the link backlog, and is then traced with any password
 * masked. Middleware messages are relayed to the tool only while it is logged in and not closing.
 * Teardown runs CloseClient once; RequestDisconnect sends at most once; user_ and trace_ share
 * mutex_.
 */
#include "Aplicativos/Interfaces/ToolServer/ToolClient.h"

#include <algorithm>
#include <cctype>

#include "Aplicativos/Interfaces/ManagerClientNotice.h"
#include "Aplicativos/Interfaces/ToolServer/ToolServer.h"
#include "Drivers/Io/LinkBacklog.h"
#include "MiddleWare/Mensagens.h"
#include "MiddleWare/Timer.h"
#include "MiddleWare/Vocabulario.h"
#include "Platform/Thread.h"
#include "RTOS/DebugPrint.h"
#include "RTOS/KernelState.h"
#include "Util/LogLimiter.h"
#include "Util/Trace.h"

namespace {

// The count word at index 3 bounds how many data words, starting at index 4, are forwarded.
constexpr std::size_t kIoCtrlHeader = 4;  // {6, code, destination, count}
constexpr std::uint16_t kMask = '*';
// The password of a traced login is shown as this many masks, whatever its length.
constexpr std::size_t kMaskChars = 8;

// Each login character travels in its own word, and only the low byte is read; the high byte is
// dropped.
char LoginChar(const ToolFrame& frame, std::size_t i) {
    return static_cast<char>(frame.Word(ToolClient::kLoginTextWord + i) & 0xFF);
}

// A login frame as a trace shows it: the words before the text, the text up to its first comma
// (the user), then kMaskChars masks in place of the rest; the length word and the frame's length
// are those of the frame shown, so that nothing tells the password's length. A text without a
// comma is masked whole.
std::vector<std::uint8_t> TracedLogin(const ToolFrame& frame) {
    std::vector<std::uint16_t> words;
    const std::size_t count = frame.Bytes() / 2;
    for (std::size_t w = 0; w < count && w < ToolClient::kLoginTextWord; ++w)
        words.push_back(frame.Word(w));
    // Example: the text "ab,secret" (length 9) keeps words 0 to 3, then 'a', 'b', ','; eight masks
    // follow, the length word becomes 11, and the frame holds 15 words, 30 bytes.
    std::size_t text = 0;
    for (std::size_t w = ToolClient::kLoginTextWord; w < count; ++w) {
        words.push_back(frame.Word(w));
        ++text;
        if ((frame.Word(w) & 0xFF) == ',') break;
    }
    // No comma was found, or the frame has no text: the copied text words are removed, so the
    // whole text shows as masks.
    if (text == 0 || (words.back() & 0xFF) != ',') {
        words.resize(words.size() - text);
        text = 0;
    }
    words.insert(words.end(), kMaskChars, kMask);
    text += kMaskChars;
    // A frame shorter than four words has no length word to rewrite.
    if (words.size() > ToolClient::kLoginLengthWord)
        words[ToolClient::kLoginLengthWord] = static_cast<std::uint16_t>(text);
    const std::size_t bytes = 2 * words.size();
    // Start byte, then the 16-bit byte count low byte first, the same header DumpIn builds for
    // unmasked frames.
    std::vector<std::uint8_t> out{ToolFrame::kStart, static_cast<std::uint8_t>(bytes & 0xFF),
                                  static_cast<std::uint8_t>(bytes >> 8)};
    for (const std::uint16_t w : words) {
        out.push_back(static_cast<std::uint8_t>(w & 0xFF));
        out.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return out;
}

}  // namespace

// No host yet (nullptr): Attach sets it, so no message can arrive before the client is whole. The
// framer takes the server's queue, socket and send time-out sizes.
ToolClient::ToolClient(const ToolFamily& family, std::uint16_t id, ToolServer& server,
                       Handle socket)
    : AplicacaoConectadaPabx(id, nullptr),
      ToolFramer(socket, family.maxPayload, family.clientName, family.oversizeReport,
                 NameOf(family.clientName, id, socket), server.ClientQueueBytes(),
                 server.ClientSocketBytes(), server.ClientSendTimeoutMs()),
      family_(family),
      server_(server) {
    BString address;
    // Read once and kept, so the end notice and log lines can still name the peer after the socket
    // is gone.
    GetPeerAddress(address);
    peer_ = address.c_str();
}

void ToolClient::Attach() {
    // Host first, then traps, then registration with 10204, and last the manager notice with state
    // 1, which the destructor's state 0 closes.
    SetHost(server_.Host());
    SetTrapListener(true);
    SendIoCtrlValue(ObjectId::APP_PONTE_STATUS, IoCtrl::IOCTRL_APP_REGISTER, GetId());
    ManagerClientNotice notice{GetId(), server_.GetId(), 1, peer_};
    const auto words = notice.ToWords();
    SendManager(ObjectId::APP_MANAGER_SERVER, OtherCode::MANAGER_CLIENT_NOTICE, words.data(),
                static_cast<std::uint16_t>(words.size()));
}

// The user is set before MarkLoggedIn because SetTrace looks up that user's account flag and names
// the trace from it. holdsSlot_ records the place the front already took, so CloseClient gives it
// back.
void ToolClient::FinishLogin(const ToolLogin& login) {
    SetUser(login.user);
    holdsSlot_.store(true);
    SendLoginAnswer(login.code, login.word2, kLoginAccepted);
    // Published by the server once the client is on its list.
    MarkLoggedIn(false);
    // Dumped only after MarkLoggedIn, since the trace exists only from then on; mask true hides
    // the password.
    DumpIn(ToolFrame(login.frame.data(), login.frame.size()), true);
}

ToolClient::~ToolClient() {
    // Stops the reader and frees the place before anything else is torn down.
    CloseClient();
    // The end notice goes straight into the pool: the client is detached from its host now.
    if (KernelState::IsRunning()) {
        ManagerClientNotice notice{GetId(), server_.GetId(), 0, peer_};
        const auto words = notice.ToWords();
        Mensagens::Send(nullptr, GetId(), ObjectId::APP_MANAGER_SERVER, MSG_MANAGER,
                        OtherCode::MANAGER_CLIENT_NOTICE, words.data(),
                        static_cast<std::uint16_t>(words.size()));
    }
    // Reset under the mutex, like every other use of trace_.
    std::lock_guard<std::mutex> guard(mutex_);
    trace_.reset();
}

void ToolClient::CloseClient() {
    // The exchange makes every call after the first return at once.
    if (closed_.exchange(true)) return;
    closing_.store(true);
    // Set so that a later RequestDisconnect sends nothing more.
    disconnectRequested_.store(true);
    QueuedTcpClient::Stop();
    SetHost(nullptr);
    // The reader has ended: no login takes a place any more.
    if (holdsSlot_.exchange(false)) server_.ReleaseSlot();
}

std::string ToolClient::User() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return user_;
}

// The old trace is dropped first, so at most one is ever open; a nonzero flag opens a new one
// named from user_.
void ToolClient::SetTrace(std::uint16_t flag) {
    std::lock_guard<std::mutex> guard(mutex_);
    trace_.reset();
    if (flag == 0) return;
    trace_ = std::make_unique<Trace>(family_.traceHeader, user_.c_str(), family_.traceKind);
}

bool ToolClient::HasTrace() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return trace_ != nullptr;
}

void ToolClient::TraceText(const char* text) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (trace_) trace_->Printf("%s", text);
}

void ToolClient::RequestDisconnect() {
    // Also a no-op once MarkRemoved or CloseClient has set the flag.
    if (disconnectRequested_.exchange(true)) return;
    SendIoCtrlValue(server_.GetId(), IoCtrl::IOCTRL_DISCONNECT, GetId());
}

void ToolClient::CloseSelf() {
    // Set first, so OnFrame ignores any frame read after the refusal. The wait happens only when
    // called on the connection's own thread.
    closing_.store(true);
    // The answer that refused the tool goes out before the connection does.
    if (ThreadId() == platform::Thread::CurrentId()) Output().WaitEmpty(kLastAnswerMs);
    RequestDisconnect();
}

void ToolClient::OnDisconnect() {
    closing_.store(true);
    RequestDisconnect();
}

// Frames from the tool.

void ToolClient::OnFrame(const ToolFrame& frame) {
    // Once closing, frames are dropped without an answer or a trace.
    if (closing_.load()) return;
    // Decided before handling, because Login may log the client in; the frame that carried the
    // password is still traced masked.
    const bool login = IsLoginFrame(frame);
    if (IsLoggedIn()) {
        // A tool sends as fast as its socket takes it; the exchange link carries far less. The
        // next frame waits here, with the socket unread, while the link is behind.
        if (!LinkBacklog::Shared().WaitForRoom(
                [this] { return closing_.load() || StopRequested(); })) {
            // WaitForRoom returned false because the client is closing or stopping: the frame is
            // dropped untraced.
            return;
        }
        SizeVerifyAndCorrect(frame);
    } else {
        Login(frame);
    }
    // Traced after handling, so a login that opens the trace also shows in it.
    DumpIn(frame, login);
}

bool ToolClient::IsLoginFrame(const ToolFrame& /*frame*/) const {
    // By default any frame before the login counts as carrying a password.
    return !IsLoggedIn();
}

void ToolClient::DumpIn(const ToolFrame& frame, bool mask) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!trace_) return;
    if (mask) {
        const std::vector<std::uint8_t> shown = TracedLogin(frame);
        trace_->Dump('I', shown.data(), shown.size());
        return;
    }
    // Rebuilds the wire header in front of the payload, so the trace shows the frame as it was on
    // the socket.
    std::vector<std::uint8_t> bytes(ToolFrame::kHeaderBytes + frame.Bytes());
    bytes[0] = ToolFrame::kStart;
    bytes[1] = static_cast<std::uint8_t>(frame.Bytes() & 0xFF);
    bytes[2] = static_cast<std::uint8_t>(frame.Bytes() >> 8);
    std::copy_n(frame.Data(), frame.Bytes(), bytes.begin() + ToolFrame::kHeaderBytes);
    trace_->Dump('I', bytes.data(), bytes.size());
}

void ToolClient::OnFrameOut(const std::uint8_t* bytes, std::size_t n) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (trace_) trace_->Dump('O', bytes, n);
}

std::uint16_t ToolClient::CheckLogin(const ToolFrame& frame) {
    // The current user goes in; ToolServer::CheckLogin may replace it, and whatever it leaves is
    // stored.
    std::string user = User();
    const std::uint16_t status = server_.CheckLogin(peer_, frame, user);
    SetUser(user);
    return status;
}

bool ToolClient::TakeSlot() {
    // A client that already holds a place, such as the manager tool logging in again, takes no
    // second one.
    if (holdsSlot_.load()) return true;
    if (!server_.TakeSlot()) {
        DebugPrintf("%s %d: login de %s recusado, o servidor já tem %zu ferramentas\n",
                    family_.clientName, GetId(), peer_.c_str(), server_.Slots());
        return false;
    }
    holdsSlot_.store(true);
    return true;
}

bool ToolClient::ParseLogin(const ToolFrame& frame, const char* sizeReport, std::string& user,
                            std::string& password) {
    // The length comes from word 3 through Bounded, which reports with the caller's sizeReport.
    const std::uint16_t length = frame.Bounded(kLoginLengthWord, kLoginTextWord, sizeReport);
    user.clear();
    std::size_t i = 0;
    // Example: "ab,secret" yields user "ab" (stopping at i=2) and password "secret" (6 characters,
    // accepted). A text with no comma runs i up to length and is refused.
    for (; i < length; ++i) {
        const char c = LoginChar(frame, i);
        if (c == ',') break;
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
        user.push_back(c);
    }
    // This also refuses a 21-character user; an empty user before the comma passes here.
    if (i >= length || user.size() > kMaxUserChars) return false;
    password.clear();
    // The password may be empty ("ab,") and may hold any byte, commas included.
    for (++i; i < length; ++i)
        password.push_back(LoginChar(frame, i));
    // A password longer than a record holds can never be the right one.
    return password.size() <= kMaxPasswordChars;
}

void ToolClient::SetUser(std::string_view user) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Cut to the 20 characters an account record holds.
    user_ = std::string(user.substr(0, kMaxUserChars));
}

void ToolClient::SendLoginAnswer(const ToolFrame& frame, std::uint16_t status) {
    SendLoginAnswer(frame.Code(), frame.Word(2), status);
}

void ToolClient::SendLoginAnswer(std::uint16_t code, std::uint16_t word2, std::uint16_t status) {
    // Sent with SendFrame rather than Relay, so it goes out even while not logged in.
    SendFrame({MSG_IOCTRL, Status::AnswerOf(code), status, word2, 0});
}

void ToolClient::MarkLoggedIn(bool publish) {
    // Set first, because Relay refuses everything until this flag is true.
    loggedIn_.store(true);
    SetClientUser(User());
    // The account's flag for this user decides whether the session keeps a trace.
    SetTrace(server_.GetAccountFlag(User()));
    TraceText("Login Aceito");
    // Its answer reaches the tool as the exchange link's state.
    SendIoCtrl(ObjectId::APP_PONTE_STATUS, IoCtrl::IOCTRL_CONNECTED, nullptr, 0);
    if (publish) server_.PublishClientList();
}

// Frames to the tool.

bool ToolClient::SendFrame(const std::vector<std::uint16_t>& words) {
    return SendWords(words.data(), words.size());
}

bool ToolClient::Relay(std::initializer_list<std::uint16_t> head, const std::uint16_t* data,
                       std::size_t words) {
    // Returns false and sends nothing while not logged in or while closing.
    if (!IsLoggedIn() || closing_.load()) return false;
    std::vector<std::uint16_t> frame(head);
    // With null data nothing is appended, whatever words says.
    if (data != nullptr) frame.insert(frame.end(), data, data + words);
    return SendFrame(frame);
}

void ToolClient::AnswerNotServed(const ToolFrame& frame) {
    SendFrame({MSG_IOCTRL, Status::AnswerOf(frame.Code()), 0, 0, 0});
}

bool ToolClient::DestinationAllowed(std::uint16_t destination, std::uint16_t kind,
                                    std::uint16_t code) {
    // Any id other than APP_BROADCAST and APP_NONE passes.
    if (destination != ObjectId::APP_BROADCAST && destination != ObjectId::APP_NONE) return true;
    DebugPrintf("%s %d: destino %d recusado T:%d C:%d\n", family_.clientName, GetId(), destination,
                kind, code);
    return false;
}

bool ToolClient::ForwardIoCtrl(const ToolFrame& frame) {
    const std::uint16_t code = frame.Code();
    const std::uint16_t destination = frame.Word(2);
    const std::uint16_t count = frame.Bounded(3, kIoCtrlHeader, family_.sizeReport);
    if (!DestinationAllowed(destination, MSG_IOCTRL, code)) return false;
    // A shutdown request to a console object needs the family's MayShutDown, which is false by
    // default.
    if (code == IoCtrl::IOCTRL_SHUTDOWN && ObjectId::IsConsole(destination) &&
        !MayShutDown(destination)) {
        DebugPrintf("%s %d: pedido de desligamento para %d recusado\n", family_.clientName, GetId(),
                    destination);
        return false;
    }
    // count words taken from word 4 onward.
    const auto data = frame.WordsFrom(kIoCtrlHeader, count);
    SendIoCtrl(destination, code, data.data(), count);
    return true;
}

// Messages to the client.

void ToolClient::OnIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                          std::uint16_t words) {
    // A failure notice comes here first as an answer; OnIoCtrlAnswer shows it.
    if (!RelaysIoCtrl() || Status::IsAnswer(code)) return;
    // Shown to the tool as {6, code, origin, count, data}.
    Relay({MSG_IOCTRL, code, origin, words}, data, words);
}

void ToolClient::OnIoCtrlAnswer(std::uint16_t origin, std::uint16_t code, std::uint16_t status,
                                const std::uint16_t* data, std::uint16_t words) {
    // The link-state answer to the client's own IOCTRL_CONNECTED request goes to the base class
    // and is never relayed.
    if (origin == ObjectId::APP_PONTE_STATUS && code == IoCtrl::IOCTRL_CONNECTED) {
        AplicacaoConectadaPabx::OnIoCtrlAnswer(origin, code, status, data, words);
        return;
    }
    if (!RelaysIoCtrl()) return;
    // Shown to the tool as {6, code | 0x8000, status, origin, count, data}.
    Relay({MSG_IOCTRL, Status::AnswerOf(code), status, origin, words}, data, words);
}

bool ToolClient::RelaysTrap(std::uint16_t origin, std::uint16_t& appWord) const {
    // Only the exchange link's state from 10204 passes, and it carries APP_PONTE_SERIAL as its
    // application word.
    if (origin != ObjectId::APP_PONTE_STATUS) return false;
    appWord = ObjectId::APP_PONTE_SERIAL;
    return true;
}

void ToolClient::OnTrap(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                        std::uint16_t words) {
    // Starts as the origin, for overrides that pass a trap without changing its application word.
    std::uint16_t appWord = origin;
    if (!IsLoggedIn() || !RelaysTrap(origin, appWord)) return;
    Relay({MSG_TRAP, code, appWord, words}, data, words);
}
