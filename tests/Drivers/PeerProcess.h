#pragma once
// A peer program (Python, from tests/peers) run beside a test: its standard input takes command
// lines, its standard output gives event lines that the test waits for. The peer is ended when
// the object goes (its input is closed, then it is killed if it lingers).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

class PeerProcess {
public:
    explicit PeerProcess(const std::vector<std::string>& args) {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            std::vector<char*> argv;
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::setenv("PYTHONPATH", ORVO_PEERS_DIR, 1);
            ::setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        toPeer_ = in[1];
        fromPeer_ = out[0];
    }
    ~PeerProcess() {
        if (toPeer_ >= 0) ::close(toPeer_);
        if (pid_ > 0) {
            for (int i = 0; i < 50; ++i) {
                if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (pid_ > 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
        }
        if (fromPeer_ >= 0) ::close(fromPeer_);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    static std::vector<std::string> Simulator(const std::vector<std::string>& options) {
        std::vector<std::string> args = {ORVO_PYTHON, "-m", "pabxsim"};
        args.insert(args.end(), options.begin(), options.end());
        return args;
    }

    bool Running() const { return pid_ > 0; }

    void Command(const std::string& line) {
        const std::string text = line + "\n";
        if (toPeer_ >= 0) (void)!::write(toPeer_, text.data(), text.size());
    }

    // Waits for a line after the last line answered that matches the regular expression;
    // answers it ("" after the time-out). Lines that do not match stay for later waits.
    std::string WaitFor(const std::string& pattern, std::chrono::milliseconds timeout) {
        const std::regex re(pattern);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::size_t i = matched_;
        for (;;) {
            for (; i < lines_.size(); ++i) {
                if (std::regex_search(lines_[i], re)) {
                    matched_ = i + 1;
                    return lines_[i];
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return {};
        }
    }
    // Sends a command line and waits until the peer has taken it (the peers answer commands in
    // order, and every command ends with a "done" line).
    bool CommandAndWait(const std::string& line,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const std::size_t before = Count("\"done\"");
        Command(line);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (Count("\"done\"") == before) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
        }
        return true;
    }
    // Counts the lines seen so far (after reading what is ready) that match.
    std::size_t Count(const std::string& pattern) {
        while (ReadSome(0)) {
        }
        const std::regex re(pattern);
        std::size_t n = 0;
        for (const auto& l : lines_)
            n += std::regex_search(l, re) ? 1 : 0;
        return n;
    }
    // The first capture group of the pattern in a line, or "".
    static std::string Field(const std::string& line, const std::string& pattern) {
        std::smatch m;
        return std::regex_search(line, m, std::regex(pattern)) && m.size() > 1 ? m[1].str()
                                                                               : std::string();
    }
    const std::vector<std::string>& Lines() const { return lines_; }
    // Later waits look only at lines that arrive from now on.
    void Skip() {
        while (ReadSome(0)) {
        }
        matched_ = lines_.size();
    }

private:
    bool ReadSome(int timeoutMs) {
        pollfd p{fromPeer_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::read(fromPeer_, buf, sizeof buf);
        if (n <= 0) return false;
        partial_.append(buf, static_cast<std::size_t>(n));
        std::size_t pos;
        while ((pos = partial_.find('\n')) != std::string::npos) {
            lines_.push_back(partial_.substr(0, pos));
            partial_.erase(0, pos + 1);
        }
        return true;
    }

    pid_t pid_ = -1;
    int toPeer_ = -1;
    int fromPeer_ = -1;
    std::string partial_;
    std::vector<std::string> lines_;
    std::size_t matched_ = 0;
};
