/*
 * Runs a scripted loopback TCP server, records what a mail receiver is handed, and reads fields
 * from the peers' JSON event lines. ScriptedServer binds an ephemeral port and then starts a
 * thread that accepts one connection at a time, wraps it in a Conn and runs the test's session on
 * it. Conn buffers what it receives so a session can read line by line. Tests poll the server's
 * atomic counters from their own thread. RecordingReceiver fills three parallel vectors under one
 * mutex and wakes WaitForCount through its condition variable. JsonText, JsonValue and Base64 are
 * free string helpers that share no state.
 */
#pragma once
// Helpers of the mail tests: a scripted TCP server run on a thread of the test (for servers
// that misbehave in ways no real one does), a receiver that records fetched mails, and the
// reading of the peers' JSON events.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Aplicativos/Interfaces/Mail/Mail.h"
#include "Aplicativos/Interfaces/Mail/MailReceiver.h"
#include "Platform/Socket.h"

namespace mailtest {

using namespace std::chrono_literals;
using platform::Socket;

// One accepted connection of the scripted server.
class Conn {
public:
    // Conn never closes its handle; ScriptedServer::Run closes it once the session returns.
    explicit Conn(Socket::Handle s) : s_(s) {}
    // Socket::Send may take only part of the text, so the loop resends from the offset reached.
    // For example, 10000 bytes sent 4096 at a time take three calls. A result of zero or less
    // stops at once and returns false.
    bool Send(const std::string& text) {
        std::size_t sent = 0;
        while (sent < text.size()) {
            const long r = Socket::Send(s_, text.data() + sent, text.size() - sent);
            if (r <= 0) return false;
            sent += static_cast<std::size_t>(r);
        }
        return true;
    }
    // One line without its CR LF; "" with ok false after the time-out or the end.
    std::string ReadLine(bool& ok, std::chrono::milliseconds timeout = 10s) {
        // The deadline is fixed once, so the whole call, across several receives, waits at most
        // `timeout`.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Buffered bytes are searched before polling, because one receive can bring several
            // lines. "A\r\nB\r\n" arriving at once yields "A" and then "B" with no further read.
            const std::size_t lf = pending_.find('\n');
            if (lf != std::string::npos) {
                std::string line = pending_.substr(0, lf);
                pending_.erase(0, lf + 1);
                // Only one trailing CR is dropped, so lines ending in a bare LF are returned as
                // well.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                ok = true;
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            Socket::PollItem item{s_, Socket::kReadable, 0};
            // Once the deadline has passed, `left` is zero or negative. A poll timeout or error
            // also ends the read.
            if (left.count() <= 0 || Socket::Poll(&item, 1, static_cast<int>(left.count())) <= 0) {
                ok = false;
                return {};
            }
            char buf[4096];
            const long n = Socket::Recv(s_, buf, sizeof(buf));
            // A result of zero means the peer closed the connection. Bytes after the last LF stay
            // in pending_ and are never returned.
            if (n <= 0) {
                ok = false;
                return {};
            }
            pending_.append(buf, static_cast<std::size_t>(n));
        }
    }
    // This overload discards `ok`, so a time-out looks the same as an empty line.
    std::string ReadLine() {
        bool ok = false;
        return ReadLine(ok);
    }

private:
    Socket::Handle s_;
    std::string pending_;
};

// Listens on 127.0.0.1 and runs `session` for every connection, one after the other.
class ScriptedServer {
public:
    // The listener binds port 0 so the system picks a free port, which LocalPort then reports. The
    // thread starts last, because Run reads listener_ and session_.
    explicit ScriptedServer(std::function<void(Conn&)> session) : session_(std::move(session)) {
        listener_ = Socket::CreateTcp();
        Socket::SetReuseAddress(listener_);
        Socket::Bind(listener_, "127.0.0.1", 0);
        Socket::Listen(listener_, 4);
        port_ = Socket::LocalPort(listener_);
        thread_ = std::thread([this] { Run(); });
    }
    // stop_ is only checked between sessions, so a running session holds up join until it returns.
    // Its ReadLine may wait up to its full time-out. The listener is closed after join, so Run
    // never polls a closed handle.
    ~ScriptedServer() {
        stop_ = true;
        thread_.join();
        Socket::Close(listener_);
    }
    std::uint16_t Port() const { return port_; }
    // Connections accepted so far, and sessions ended so far.
    int Accepted() const { return accepted_.load(); }
    int Sessions() const { return sessions_.load(); }
    // Checks the counter every 5 ms and returns false if it has not reached `n` by the deadline.
    bool WaitForSessions(int n, std::chrono::milliseconds timeout = 20s) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (sessions_.load() < n) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    bool WaitForAccepted(int n, std::chrono::milliseconds timeout = 20s) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (accepted_.load() < n) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

private:
    // Connections are served one at a time; a second client waits in the backlog until the current
    // session returns.
    void Run() {
        while (!stop_) {
            Socket::PollItem item{listener_, Socket::kReadable, 0};
            // The 50 ms poll lets the loop see stop_ soon after the destructor sets it.
            if (Socket::Poll(&item, 1, 50) <= 0) continue;
            Socket::Handle c = Socket::Accept(listener_);
            // A failed accept is neither counted nor given a session.
            if (c == Socket::kInvalid) continue;
            ++accepted_;
            Conn conn(c);
            session_(conn);
            ++sessions_;
            Socket::Close(c);
        }
    }

    std::function<void(Conn&)> session_;
    Socket::Handle listener_ = Socket::kInvalid;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::atomic<int> sessions_{0};
    std::thread thread_;
};

// Keeps every mail handed over by the POP3 poller and, given the mail directory, the content of
// its attachment's file and the files that directory holds, as they are while OnMail runs.
class RecordingReceiver : public MailReceiver {
public:
    // An empty directory turns off all file inspection. The directory is joined to the attachment
    // name by plain concatenation, so it needs its trailing separator.
    explicit RecordingReceiver(std::string mailDirectory = {})
        : mailDirectory_(std::move(mailDirectory)) {}
    // The files are read before the lock is taken, while the poller is still inside OnMail, so
    // they show the directory as it was during handling. A file that cannot be opened gives empty
    // content.
    void OnMail(const Mail& mail) override {
        std::string content;
        std::vector<std::string> files;
        if (!mailDirectory_.empty()) {
            if (!mail.attachment.empty()) {
                std::ifstream in(mailDirectory_ + mail.attachment, std::ios::binary);
                content.assign(std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>());
            }
            for (const auto& e : std::filesystem::directory_iterator(mailDirectory_))
                files.push_back(e.path().filename().string());
        }
        // The three vectors are appended under one lock, so index i of each refers to the same
        // mail.
        std::lock_guard<std::mutex> guard(mutex_);
        mails_.push_back(mail);
        contents_.push_back(content);
        files_.push_back(files);
        cv_.notify_all();
    }
    // The accessors return copies, so callers can iterate without holding the lock.
    std::vector<std::string> Contents() {
        std::lock_guard<std::mutex> guard(mutex_);
        return contents_;
    }
    std::vector<std::vector<std::string>> Files() {
        std::lock_guard<std::mutex> guard(mutex_);
        return files_;
    }
    // The predicate is checked before waiting, so this returns true at once if `n` mails are
    // already there. It returns false on time-out.
    bool WaitForCount(std::size_t n, std::chrono::milliseconds timeout = 20s) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return mails_.size() >= n; });
    }
    std::vector<Mail> Mails() {
        std::lock_guard<std::mutex> guard(mutex_);
        return mails_;
    }

private:
    std::string mailDirectory_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Mail> mails_;
    std::vector<std::string> contents_;
    std::vector<std::vector<std::string>> files_;
};

// The value of a JSON text field of an event line, unescaped to UTF-8.
inline std::string JsonText(const std::string& line, const std::string& key) {
    // Matches only the exact spacing `"key": "`, at its first occurrence. A missing key returns
    // "", the same as an empty value.
    const std::string start = "\"" + key + "\": \"";
    std::size_t i = line.find(start);
    if (i == std::string::npos) return {};
    i += start.size();
    std::string out;
    auto put = [&out](unsigned cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    };
    // The loop stops at the first unescaped quote. An escaped quote goes through the default
    // branch, because `i` has already moved past the backslash.
    for (; i < line.size() && line[i] != '"'; ++i) {
        // A backslash that is the line's last character is kept as it is.
        if (line[i] != '\\' || i + 1 >= line.size()) {
            out.push_back(line[i]);
            continue;
        }
        const char e = line[++i];
        switch (e) {
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u':
                // The four hex digits must all lie inside the line; otherwise the escape yields
                // nothing.
                if (i + 4 < line.size()) {
                    put(static_cast<unsigned>(std::stoul(line.substr(i + 1, 4), nullptr, 16)));
                    i += 4;
                }
                break;
            default:
                out.push_back(e);
                break;
        }
    }
    return out;
}

// The value of a JSON number or boolean field, as written.
inline std::string JsonValue(const std::string& line, const std::string& key) {
    const std::string start = "\"" + key + "\": ";
    std::size_t i = line.find(start);
    if (i == std::string::npos) return {};
    i += start.size();
    // The value runs to the next comma or closing brace. For example, `"bare_lf": false}` gives
    // "false". If neither character follows, substr takes the rest of the line.
    const std::size_t end = line.find_first_of(",}", i);
    return line.substr(i, end - i);
}

// Standard base64 with '=' padding, used to send binary data to the peers and to compare with the
// peers' output.
inline std::string Base64(const std::string& bytes) {
    static const char* kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Each full group of 3 bytes becomes 4 characters. The unsigned char casts keep bytes of 0x80
    // and above from being sign-extended.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        for (int k = 18; k >= 0; k -= 6)
            out.push_back(kAlphabet[(v >> k) & 63]);
    }
    // One leftover byte gives 2 characters and "=="; two give 3 characters and "=". For example,
    // "M" (0x4D) gives indices 19 and 16, so "TQ==".
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

}  // namespace mailtest
