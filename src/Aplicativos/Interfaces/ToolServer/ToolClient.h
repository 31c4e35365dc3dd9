#pragma once
// One connection of a tool server: a middleware application with an id of its own, hosted on its
// server's host thread, and the connection that carries its frames (ToolFramer).
//
// Life: made by the server once its login front (ToolFront) has accepted the connection's login,
// on the socket and with the bytes read after the login; the client answers the login (status 1)
// and is logged in from the start (FinishLogin). A family with a fixed client id (billing, system
// tester) gets its client under that id; the manager tool's client gets the id its version frame
// named. Every frame goes to the family's handling (SizeVerifyAndCorrect); a manager tool whose
// later login is refused is logged out, and its frames go to its Login until one is accepted.
// The client ends when the tool closes the connection, when it does not read what it is sent (a
// frame not taken within the server's send time-out, or more queued than its bound), or on
// IOCTRL_DISCONNECT to its server; it asks its server to remove it (IOCTRL_DISCONNECT [own id])
// once in its life.
//
// Input: a logged-in tool's frames are handled only as fast as the exchange link carries them:
// while the link is behind (LinkBacklog) the connection's thread waits before the next frame and
// reads nothing more from the socket, so the tool's writes wait and nothing is dropped or
// reordered.
//
// Threads: frames arrive on the connection's thread; messages reach the client on its server's
// host thread. The account record and the trace are guarded by the client's own mutex; the
// logged-in flag is atomic.
//
// Login answer status: 0 the first frame is not a login, 1 accepted, 2 refused (a wrong user or
// password, or no place for another tool), 3 held (refused unchecked: the address and user are
// held off after refused logins, or the servers' budget of failed checks is spent; try later).
//
// Login text (frame words from 4 on, length word 3, one character per word in its low byte):
// the user, a comma, the password. The user is letters and digits only, at most 20; the
// password at most 9 characters. Passwords are neither kept after the check nor written to
// traces or logs: a login frame is dumped with the characters after the comma masked.

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Aplicativos/Interfaces/AplicacaoConectadaPabx.h"
#include "Aplicativos/Interfaces/ToolServer/ToolFamily.h"
#include "Aplicativos/Interfaces/ToolServer/ToolFramer.h"

class ToolServer;
class Trace;

// A login the front accepted, for the client made for it.
struct ToolLogin {
    std::string user;
    std::uint16_t code = 0;  // the login frame's code and word 2, for its answer
    std::uint16_t word2 = 0;
    std::uint16_t id = 0;             // the id the manager tool's opening named; 0 for the others
    std::vector<std::uint8_t> frame;  // the login's payload, for the client's trace
};

class ToolClient : public AplicacaoConectadaPabx, public ToolFramer {
public:
    // How long the answer that refuses a login may take to be written before the connection goes.
    static constexpr std::uint32_t kLastAnswerMs = 1000;
    // Words of the login answer and of the refusal of a frame: {6, code | 0x8000, status, x, 0}.
    static constexpr std::size_t kAnswerWords = 5;
    // Login frame: {kind, code, w2, length, text...}.
    static constexpr std::size_t kLoginLengthWord = 3;
    static constexpr std::size_t kLoginTextWord = 4;
    // The user and password fields of an account record (the password keeps its NUL).
    static constexpr std::size_t kMaxUserChars = 20;
    static constexpr std::size_t kMaxPasswordChars = 9;
    static constexpr std::uint16_t kLoginNotALogin = 0;
    static constexpr std::uint16_t kLoginAccepted = 1;
    static constexpr std::uint16_t kLoginRefused = 2;
    static constexpr std::uint16_t kLoginHeld = 3;

    ToolClient(const ToolFamily& family, std::uint16_t id, ToolServer& server, Handle socket);
    ~ToolClient() override;

    // The client is whole: it joins its server's host, registers with 10204 and announces itself
    // to the manager tool server. The server calls it after making the client, so that no
    // message reaches a client that is not whole.
    void Attach();
    // The login the front accepted (it took one of the server's places for tools): its answer,
    // then logged in. Before the connection's thread starts.
    void FinishLogin(const ToolLogin& login);
    // Starts the connection's thread.
    bool StartConnection() { return Task::Start(); }
    // The client holds one of its server's places for tools (its login was accepted).
    bool HoldsSlot() const { return holdsSlot_.load(); }

    bool IsLoggedIn() const { return loggedIn_.load(); }
    // The user of the login.
    std::string User() const;
    const std::string& PeerAddress() const { return peer_; }
    ToolServer& Server() const { return server_; }
    const ToolFamily& Family() const { return family_; }

    // Replaces the trace: none, or a new one when the flag is nonzero.
    void SetTrace(std::uint16_t flag);
    bool HasTrace() const;
    // Writes a text line into the trace, when there is one.
    void TraceText(const char* text);

    // Asks the server to remove this client; only the first call sends.
    void RequestDisconnect();
    // The server is removing this client: answers whether the client had already asked.
    bool MarkRemoved() { return disconnectRequested_.exchange(true); }

    void OnIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                  std::uint16_t words) override;
    void OnIoCtrlAnswer(std::uint16_t origin, std::uint16_t code, std::uint16_t status,
                        const std::uint16_t* data, std::uint16_t words) override;
    void OnTrap(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                std::uint16_t words) override;

    // Reads the login text (frame words from 4 on, length word 3, bounded with `sizeReport`): its
    // user and password; false refuses the login.
    static bool ParseLogin(const ToolFrame& frame, const char* sizeReport, std::string& user,
                           std::string& password);

protected:
    // The final class's destructor calls this first: no frame and no message reaches the
    // family's part once it returns.
    void CloseClient();

    // After the login: the family's handling of a frame.
    virtual void SizeVerifyAndCorrect(const ToolFrame& frame) = 0;
    // A frame while not logged in: only the manager tool's client, after a refused login, has
    // one to handle; the others are logged in from their start to their end.
    virtual void Login(const ToolFrame& /*frame*/) {}
    // Whether the frame carries a password (it is then traced masked).
    virtual bool IsLoginFrame(const ToolFrame& frame) const;
    // The family relays IOCTRL requests to the client and every answer to the tool.
    virtual bool RelaysIoCtrl() const { return false; }
    // Whether a trap of that origin is shown to the tool, and the application word it carries.
    // Here: the exchange link's state from 10204 only, as application 10200.
    virtual bool RelaysTrap(std::uint16_t origin, std::uint16_t& appWord) const;
    // Whether a tool of this family may ask a console object to shut the console down.
    virtual bool MayShutDown(std::uint16_t /*destination*/) const { return false; }

    // The server's check of a login frame (ToolServer::CheckLogin): a user that parses goes to
    // the client's record. kLoginAccepted, kLoginRefused or kLoginHeld (refused unchecked).
    std::uint16_t CheckLogin(const ToolFrame& frame);
    // After an accepted check: one of the server's places for tools, unless the client holds one
    // already; false (the login is refused) when they are all taken.
    bool TakeSlot();
    void SetUser(std::string_view user);
    // The credential login no longer holds: nothing more is relayed to the tool.
    void MarkLoggedOut() { loggedIn_.store(false); }
    // The standard answer {6, code | 0x8000, status, word 2, 0}.
    void SendLoginAnswer(const ToolFrame& frame, std::uint16_t status);
    void SendLoginAnswer(std::uint16_t code, std::uint16_t word2, std::uint16_t status);
    // Logged in from now on: trace, "Login Aceito", link state, and (with `publish`) the client
    // list.
    void MarkLoggedIn(bool publish = true);
    // The login is refused or absent: no more frames are read, the server removes the client.
    void CloseSelf();
    // Frames to the tool. SendFrame always sends; Relay only while logged in.
    bool SendFrame(const std::vector<std::uint16_t>& words);
    bool Relay(std::initializer_list<std::uint16_t> head, const std::uint16_t* data = nullptr,
               std::size_t words = 0);
    // {6, code | 0x8000, 0, 0, 0}: a frame this family does not serve.
    void AnswerNotServed(const ToolFrame& frame);
    // Kind 6 from the tool {6, code, destination, count, data}: MSG_IOCTRL; false when refused.
    bool ForwardIoCtrl(const ToolFrame& frame);
    // A destination a tool may address: never the broadcast 0 nor 0xFFFF.
    bool DestinationAllowed(std::uint16_t destination, std::uint16_t kind, std::uint16_t code);

    void OnFrame(const ToolFrame& frame) final;
    void OnFrameOut(const std::uint8_t* bytes, std::size_t n) override;
    void OnDisconnect() override;

private:
    void DumpIn(const ToolFrame& frame, bool mask);

    const ToolFamily& family_;
    ToolServer& server_;
    std::string peer_;
    mutable std::mutex mutex_;  // user_ and trace_
    std::string user_;
    std::unique_ptr<Trace> trace_;
    std::atomic<bool> loggedIn_{false};
    std::atomic<bool> closing_{false};
    std::atomic<bool> disconnectRequested_{false};
    std::atomic<bool> closed_{false};
    std::atomic<bool> holdsSlot_{false};
};
