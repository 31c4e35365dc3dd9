// Loopback load driver: a running console against Debian's snmpd in the same run, keeping 1, then
// 16, requests outstanding for a fixed time, round after round (each round runs the console and
// then snmpd, case by case, so that both meet the same moment of the machine). Printed for each:
// the median of the rounds' rates with their spread (lowest and highest), and the console's ratio
// to snmpd with the spread of the rounds' own ratios. Every answer is checked (its object and its
// value); a wrong answer is counted, printed, and fails the run.
//
// The client must not be the limit: the outstanding requests are spread over kClientThreads
// threads, each with a socket of its own (one thread at 1 outstanding), and an answer is checked
// by decoding it fully the first time a request is answered and, once right, by comparing the
// bytes of each later answer to that request with it. Each run prints how busy the busiest client
// thread was (its CPU time over the run's time): far below 100 %, the client waited on the
// agent.
//
// The console is the real program (OrvoConsole next to this one, or ORVO_CONSOLE): a site of its
// own in a temporary directory whose loader list names the SNMP agent (id 10130) on a free
// loopback port, the account "public" / "secret", every other server on a free port, the serial
// bridge off, and the agent's block 0x4010 of kLargeObjects words (word k - 1 holding k) described
// by a module file of kLargeObjects INTEGER scalars (object k at 10130.16400.k). snmpd serves the
// same OIDs and values as a static table of `override` entries, unprivileged on a free port.
//   - GET of one scalar: the console its system group object, snmpd its sysDescr.0;
//   - the module of 1,000 objects: GET of object k and GETNEXT from object k, k going round the
//     objects, and a full walk of the module's subtree (GETNEXT after GETNEXT, one outstanding)
//     timed end to end.
// Then the console alone: kMissedGets GETs of distinct blocks that have no module (16
// outstanding), each of which must be answered noSuchName, and the console's resident memory
// before and after them.
//
//   snmp_vs_snmpd [rounds=7] [milliseconds per run=1000]

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "SnmpBenchAgent.h"

namespace {

using platform::Socket;
using SteadyClock = std::chrono::steady_clock;

constexpr int kStartWaitMs = 60000;
constexpr int kLossWaitMs = 200;  // an answer this late counts as lost: the request is sent again
constexpr int kDefaultRounds = 7;
constexpr int kDefaultRunMs = 1000;
constexpr int kOutstanding[] = {1, 16};
// Client threads at most; each keeps its share of the requests outstanding.
constexpr int kClientThreads = 4;
constexpr std::uint16_t kLoaderId = 10001;
constexpr std::uint16_t kAgentType = 10104;
constexpr std::uint16_t kAgentId = 10130;
constexpr std::uint16_t kLargeBlock = 0x4010;
constexpr int kSiteId = 77;
// The console's TCP servers (the six tool servers and the CSTA server), each given a free port.
constexpr std::uint16_t kTcpServers[] = {10100, 10116, 10106, 10113, 10114, 10119, 10102};
constexpr std::uint16_t kSerialBridge = 10200;
constexpr const char* kSysDescrOid = "iso.3.6.1.2.1.1.1.0";
constexpr int kMaxWrongShown = 5;
constexpr int kMissedGets = 60000;
constexpr int kMissedOutstanding = 16;
constexpr int kMissedTries = 3;

const std::string& LargeOid() {
    static const std::string oid = Mib::BlockModuleOid(kAgentId, kLargeBlock);
    return oid;
}

std::string ObjectOid(int k) {
    return LargeOid() + "." + std::to_string(k);
}

// What an answer must carry: the binding's name and an INTEGER or a text.
struct Expected {
    std::string name;
    bool integer = true;
    std::int32_t value = 0;
    std::string text;
};

// Requests with request-id i + 1, each with what its answer must carry.
struct Pool {
    std::vector<std::vector<std::uint8_t>> requests;
    std::vector<Expected> expected;
};

// The answers of one client thread found right, by request-id - 1: a later answer to the same
// request must be the same bytes.
using Verified = std::vector<std::vector<std::uint8_t>>;

// What one client thread did in a run.
struct Share {
    long answered = 0;
    long lost = 0;
    long wrong = 0;
    double seconds = 0;
    double cpuSeconds = 0;
};

double ThreadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The request-id of an SNMPv1 message (SEQUENCE { version, community, PDU { request-id ...}}),
// read without decoding the rest; false when the octets do not hold one.
bool RequestIdOf(const std::uint8_t* p, std::uint32_t n, std::int32_t& id) {
    std::uint32_t at = 0;
    // Steps into a value's contents (enter) or over the whole value; the contents' length.
    const auto header = [&](std::uint32_t& length) {
        if (at + 2 > n) return false;
        ++at;  // the identifier: one octet in SNMP's messages
        const std::uint8_t first = p[at++];
        if (first < 0x80) {
            length = first;
        } else {
            const std::uint32_t octets = first & 0x7F;
            if (octets == 0 || octets > 2 || at + octets > n) return false;
            length = 0;
            for (std::uint32_t i = 0; i < octets; ++i)
                length = (length << 8) | p[at++];
        }
        return at + length <= n;
    };
    std::uint32_t length = 0;
    if (!header(length)) return false;  // the message
    if (!header(length)) return false;  // version
    at += length;
    if (!header(length)) return false;  // community
    at += length;
    if (!header(length)) return false;                               // the PDU
    if (!header(length) || length == 0 || length > 4) return false;  // request-id
    std::int32_t value = (p[at] & 0x80) != 0 ? -1 : 0;
    for (std::uint32_t i = 0; i < length; ++i)
        value = static_cast<std::int32_t>((static_cast<std::uint32_t>(value) << 8) | p[at + i]);
    id = value;
    return true;
}

std::vector<std::uint8_t> Request(std::uint32_t type, const std::string& oid,
                                  std::int32_t requestId, const char* setText = nullptr) {
    SnmpMessage m;
    m.community.Set("public");
    m.pdu.SetType(type);
    m.pdu.requestId.Set(requestId);
    auto b = std::make_unique<SnmpVarBind>();
    b->name.Set(oid.c_str());
    if (setText != nullptr) b->value.SetString(setText);
    m.pdu.bindings.PushFront(std::move(b));
    std::uint32_t n = 0;
    const std::uint8_t* p = m.Encode(n);
    return std::vector<std::uint8_t>(p, p + n);
}

Pool ScalarPool(int outstanding, const std::string& sysDescr) {
    Pool pool;
    for (int i = 0; i < outstanding; ++i) {
        pool.requests.push_back(Request(SnmpPdu::kGetRequest, kSysDescrOid, i + 1));
        pool.expected.push_back(Expected{kSysDescrOid, false, 0, sysDescr});
    }
    return pool;
}

// GET of object k, k = 1..kLargeObjects: object k holds k.
Pool GetPool() {
    Pool pool;
    for (int k = 1; k <= snmpbench::kLargeObjects; ++k) {
        pool.requests.push_back(Request(SnmpPdu::kGetRequest, ObjectOid(k), k));
        pool.expected.push_back(Expected{ObjectOid(k), true, k, ""});
    }
    return pool;
}

// GETNEXT from object k, k = 1..kLargeObjects - 1: object k + 1 and its value.
Pool GetNextPool() {
    Pool pool;
    for (int k = 1; k < snmpbench::kLargeObjects; ++k) {
        pool.requests.push_back(Request(SnmpPdu::kGetNextRequest, ObjectOid(k), k));
        pool.expected.push_back(Expected{ObjectOid(k + 1), true, k + 1, ""});
    }
    return pool;
}

std::uint16_t FreePort(int type) {
    const int s = ::socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    std::uint16_t port = 0;
    if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0) ::close(s);
    return port;
}

std::string HexWords(const std::vector<std::uint16_t>& words) {
    std::string out;
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(words.size()));
    out += buffer;
    for (std::uint16_t w : words) {
        std::snprintf(buffer, sizeof buffer, "%04X", w);
        out += buffer;
    }
    return out;
}

// A child process in the foreground, stopped (SIGTERM) by the destructor.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool Started() const { return pid_ > 0; }
    // The resident memory of the process in kB (VmRSS); -1 when unknown.
    long ResidentKb() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(in, line);) {
            if (line.compare(0, 6, "VmRSS:") == 0) return std::atol(line.c_str() + 6);
        }
        return -1;
    }

protected:
    // Runs `argv` with `env` added, its output to `log`.
    void Spawn(const std::vector<std::string>& argv,
               const std::vector<std::pair<std::string, std::string>>& env,
               const std::string& log) {
        pid_ = ::fork();
        if (pid_ != 0) return;
        for (const auto& [name, value] : env)
            ::setenv(name.c_str(), value.c_str(), 1);
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::close(fd);
        }
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }

private:
    pid_t pid_ = -1;
};

// snmpd with a configuration of its own.
class Snmpd : public Child {
public:
    explicit Snmpd(const std::filesystem::path& dir) {
        std::filesystem::create_directories(dir);
        port_ = FreePort(SOCK_DGRAM);
        const std::string conf = (dir / "snmpd.conf").string();
        std::ofstream out(conf);
        out << "rocommunity public 127.0.0.1\n"
            << "sysDescr bench\n"
            << "dontLogTCPWrappersConnects yes\n";
        // The module's OIDs and values as a static table.
        for (int k = 1; k <= snmpbench::kLargeObjects; ++k)
            out << "override .1.3.6.1.4.1.500.1." << kAgentId << "." << kLargeBlock << "." << k
                << " integer " << k << "\n";
        out.close();
        Spawn({"snmpd", "-f", "-Lf", "/dev/null", "-C", "-c", conf, "-p",
               (dir / "snmpd.pid").string(), "-M", "/nonexistent", "-m", "",
               "udp:127.0.0.1:" + std::to_string(port_)},
              {{"SNMP_PERSISTENT_DIR", dir.string()},
               {"SNMPCONFPATH", dir.string()},
               {"MIBS", ""},
               {"MIBDIRS", "/nonexistent"}},
              (dir / "snmpd.log").string());
    }
    std::uint16_t Port() const { return port_; }

private:
    std::uint16_t port_ = 0;
};

// OrvoConsole on a site of its own.
class Console : public Child {
public:
    Console(const std::filesystem::path& dir, const std::string& program) : dir_(dir) {
        const std::filesystem::path site = dir / "site";
        std::filesystem::create_directories(site / "Mib" / "Trap");
        std::filesystem::create_directories(dir / "serial-links");  // no COM1: no serial line
        std::ofstream(site / "Mib" / (LargeOid() + ".mib"))
            << snmpbench::LargeModule(kAgentId, kLargeBlock);
        port_ = FreePort(SOCK_DGRAM);
        std::vector<std::uint16_t> block;
        for (int k = 1; k <= snmpbench::kLargeObjects; ++k)
            block.push_back(static_cast<std::uint16_t>(k));
        std::ofstream ini(site / "Orvo.ini");
        ini << "[Application" << kLoaderId << "]\nKey4000=" << HexWords({kAgentType, kAgentId})
            << "\n[Application" << kAgentId << "]\nKey4000=" << HexWords({port_})
            << "\nKey4001=" << HexWords(ToolAccount::Words(0, "public", "secret"))
            << "\nKey4010=" << HexWords(block) << "\n";
        for (std::uint16_t app : kTcpServers)
            ini << "[Application" << app << "]\nKey4000=" << HexWords({FreePort(SOCK_STREAM)})
                << "\n";
        ini << "[Application" << kSerialBridge << "]\nKey4005=" << HexWords({0}) << "\n";
        ini.close();
        Spawn({program, "-name=\"bench\"", "-dir=\"" + site.string() + "\"", "-portRpc=0",
               "-id=" + std::to_string(kSiteId), "-serverRpcPort=0"},
              {{"ORVO_SERIAL_LINKS", (dir / "serial-links").string()}},
              (dir / "console.log").string());
    }
    std::uint16_t Port() const { return port_; }
    std::string Log() const { return (dir_ / "console.log").string(); }

private:
    std::filesystem::path dir_;
    std::uint16_t port_ = 0;
};

class Manager {
public:
    Manager() : socket_(Socket::CreateUdp()) { Socket::Bind(socket_, "127.0.0.1", 0); }
    ~Manager() { Socket::Close(socket_); }
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    // One request answered without error within `waitMs`; the answer decoded.
    std::unique_ptr<SnmpMessage> Ask(std::uint16_t port, const std::vector<std::uint8_t>& request,
                                     int waitMs) {
        Socket::SendTo(socket_, request.data(), request.size(), "127.0.0.1", port);
        if (!Receive(waitMs)) return nullptr;
        return Decode();
    }

    // `outstanding` requests in flight for `ms` milliseconds, taken from `pool` in turn; every
    // answer checked against what its request-id must carry (against `verified`, once an answer
    // to that request has been found right).
    Share Run(std::uint16_t port, int outstanding, int ms, const Pool& pool, Verified& verified) {
        Share share;
        verified.resize(pool.requests.size());
        std::size_t next = 0;
        const auto send = [&] {
            const auto& r = pool.requests[next++ % pool.requests.size()];
            Socket::SendTo(socket_, r.data(), r.size(), "127.0.0.1", port);
        };
        const double cpuStart = ThreadCpuSeconds();
        for (int i = 0; i < outstanding; ++i)
            send();
        const auto start = SteadyClock::now();
        const auto end = start + std::chrono::milliseconds(ms);
        while (SteadyClock::now() < end) {
            if (!Receive(kLossWaitMs)) {
                // Refill the window: what is still in flight is counted as lost.
                ++share.lost;
                for (int i = 0; i < outstanding; ++i)
                    send();
                continue;
            }
            if (!CheckFast(pool, verified)) ++share.wrong;
            ++share.answered;
            send();
        }
        share.seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
        share.cpuSeconds = ThreadCpuSeconds() - cpuStart;
        // Drain what is still in flight, so that the next run starts empty.
        while (Receive(50)) {
            if (!CheckFast(pool, verified)) ++share.wrong;
        }
        return share;
    }

    // A walk of the module (GETNEXT after GETNEXT): the objects found, each checked (object k
    // holds k, in order), and the seconds it took; -1 objects when an answer did not come.
    long Walk(std::uint16_t port, double& seconds, long& wrong) {
        const std::string& root = LargeOid();
        const auto start = SteadyClock::now();
        std::string at = root;
        long found = 0;
        for (std::int32_t id = 1;; ++id) {
            const auto r = Request(SnmpPdu::kGetNextRequest, at, id);
            Socket::SendTo(socket_, r.data(), r.size(), "127.0.0.1", port);
            if (!Receive(kStartWaitMs)) return -1;
            auto m = Decode();
            if (m == nullptr || m->pdu.errorStatus.Get() != 0 || m->pdu.bindings.Head() == nullptr)
                break;
            const SnmpVarBind& b = *m->pdu.bindings.Head();
            const std::string name = b.name.Text();
            if (name.compare(0, root.size() + 1, root + ".") != 0) break;
            ++found;
            if (name != ObjectOid(static_cast<int>(found)) || !b.value.IsInteger() ||
                b.value.GetInteger() != found) {
                Wrong(name + " = " + (b.value.Text() != nullptr ? b.value.Text() : "<null>") +
                      " in a walk, expected " + ObjectOid(static_cast<int>(found)) + " = " +
                      std::to_string(found));
                ++wrong;
            }
            at = name;
        }
        seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
        return found;
    }

    // Takes every answer still coming (of requests given up for lost), until `quietMs` pass
    // without one.
    void Drain(int quietMs) {
        while (Receive(quietMs)) {
        }
    }

    // Sends every request of `requests` (request-id i + 1) with up to `outstanding` in flight,
    // each sent again (up to kMissedTries times) until answered; the answers whose error status
    // is `status`.
    long AnswerAll(std::uint16_t port, const std::vector<std::vector<std::uint8_t>>& requests,
                   int outstanding, std::int32_t status) {
        std::vector<char> answered(requests.size(), 0);
        long good = 0;
        for (int attempt = 0; attempt < kMissedTries; ++attempt) {
            std::vector<std::size_t> left;
            for (std::size_t i = 0; i < requests.size(); ++i)
                if (answered[i] == 0) left.push_back(i);
            std::size_t next = 0;
            int inFlight = 0;
            while (next < left.size() || inFlight > 0) {
                while (inFlight < outstanding && next < left.size()) {
                    const auto& r = requests[left[next++]];
                    Socket::SendTo(socket_, r.data(), r.size(), "127.0.0.1", port);
                    ++inFlight;
                }
                if (!Receive(kLossWaitMs)) {
                    inFlight = 0;  // lost: sent again in the next attempt
                    continue;
                }
                --inFlight;
                auto m = Decode();
                if (m == nullptr) continue;
                const std::int32_t id = m->pdu.requestId.Get();
                if (id < 1 || static_cast<std::size_t>(id) > requests.size() ||
                    answered[static_cast<std::size_t>(id - 1)] != 0)
                    continue;
                answered[static_cast<std::size_t>(id - 1)] = 1;
                if (m->pdu.errorStatus.Get() == status)
                    ++good;
                else
                    Wrong("error status " + std::to_string(m->pdu.errorStatus.Get()) +
                          " for request " + std::to_string(id));
            }
        }
        return good;
    }

private:
    // One datagram within `waitMs`: a blocking receive under the socket's time-out, so that an
    // answer costs the client one call.
    bool Receive(int waitMs) {
        if (waitMs != timeoutMs_) {
            Socket::SetReceiveTimeout(socket_, static_cast<std::uint32_t>(std::max(1, waitMs)));
            timeoutMs_ = waitMs;
        }
        std::uint16_t fromPort = 0;
        const long n = Socket::RecvFrom(socket_, buffer_, sizeof buffer_, from_, fromPort);
        received_ = n > 0 ? static_cast<std::uint32_t>(n) : 0;
        return n > 0;
    }

    std::unique_ptr<SnmpMessage> Decode() const {
        if (received_ < 2) return nullptr;
        const std::uint32_t header = 2 + ((buffer_[1] & 0x80) != 0 ? (buffer_[1] & 0x7F) : 0);
        if (received_ <= header) return nullptr;
        return SnmpMessage::FromContents(buffer_ + header, received_ - header);
    }

    // As Check, by the bytes of an answer to the same request already found right.
    bool CheckFast(const Pool& pool, Verified& verified) {
        std::int32_t id = 0;
        if (RequestIdOf(buffer_, received_, id) && id >= 1 &&
            static_cast<std::size_t>(id) <= verified.size()) {
            const std::vector<std::uint8_t>& known = verified[static_cast<std::size_t>(id - 1)];
            if (!known.empty() && known.size() == received_ &&
                std::memcmp(known.data(), buffer_, received_) == 0)
                return true;
        }
        if (!Check(pool)) return false;
        if (id >= 1 && static_cast<std::size_t>(id) <= verified.size())
            verified[static_cast<std::size_t>(id - 1)].assign(buffer_, buffer_ + received_);
        return true;
    }

    // The answer received carries what its request must get.
    bool Check(const Pool& pool) {
        auto m = Decode();
        if (m == nullptr || m->pdu.bindings.Head() == nullptr) {
            Wrong("an answer that does not decode");
            return false;
        }
        const std::int32_t id = m->pdu.requestId.Get();
        if (id < 1 || static_cast<std::size_t>(id) > pool.expected.size()) {
            Wrong("request-id " + std::to_string(id));
            return false;
        }
        const Expected& e = pool.expected[static_cast<std::size_t>(id - 1)];
        const SnmpVarBind& b = *m->pdu.bindings.Head();
        const bool ok = m->pdu.errorStatus.Get() == 0 && e.name == b.name.Text() &&
                        (e.integer ? b.value.IsInteger() && b.value.GetInteger() == e.value
                                   : b.value.IsOctetString() && b.value.Octets() == e.text);
        if (!ok)
            Wrong(std::string(b.name.Text()) + " = " +
                  (b.value.Text() != nullptr ? b.value.Text() : "<null>") + " (error status " +
                  std::to_string(m->pdu.errorStatus.Get()) + "), expected " + e.name + " = " +
                  (e.integer ? std::to_string(e.value) : e.text));
        return ok;
    }

    void Wrong(const std::string& what) {
        if (++shown_ <= kMaxWrongShown) std::fprintf(stderr, "wrong answer: %s\n", what.c_str());
    }

    Socket::Handle socket_;
    std::uint8_t buffer_[2048] = {};
    std::uint32_t received_ = 0;
    std::string from_;
    int timeoutMs_ = 0;
    int shown_ = 0;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// "median [lowest-highest]" of the rounds.
std::string Spread(const std::vector<double>& values, const char* format) {
    if (values.empty()) return "-";
    char text[96];
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const std::string f = std::string(format) + " [" + format + "-" + format + "]";
    std::snprintf(text, sizeof text, f.c_str(), Median(values), *low, *high);
    return text;
}

// One run of `outstanding` requests against `port`, spread over the client threads; the answers
// per second, and what the threads did (lost and wrong answers added up, the busiest thread's
// share of CPU time).
struct RunResult {
    double rate = 0;
    long lost = 0;
    long wrong = 0;
    double busiest = 0;
};

RunResult RunLoad(std::vector<Manager>& clients, std::vector<Verified>& verified,
                  std::uint16_t port, int outstanding, int ms, const Pool& pool) {
    const int threads = std::min(outstanding, static_cast<int>(clients.size()));
    std::vector<Share> shares(static_cast<std::size_t>(threads));
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        // The outstanding requests spread as evenly as they go.
        const int mine = outstanding / threads + (t < outstanding % threads ? 1 : 0);
        running.emplace_back([&, t, mine] {
            const auto i = static_cast<std::size_t>(t);
            shares[i] = clients[i].Run(port, mine, ms, pool, verified[i]);
        });
    }
    for (auto& r : running)
        r.join();
    RunResult result;
    long answered = 0;
    double seconds = 0;
    for (const Share& s : shares) {
        answered += s.answered;
        result.lost += s.lost;
        result.wrong += s.wrong;
        seconds = std::max(seconds, s.seconds);
        if (s.seconds > 0) result.busiest = std::max(result.busiest, s.cpuSeconds / s.seconds);
    }
    result.rate = seconds > 0 ? static_cast<double>(answered) / seconds : 0;
    return result;
}

std::string ConsoleProgram(const char* argv0) {
    if (const char* env = std::getenv("ORVO_CONSOLE")) return env;
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path dir =
        ec ? std::filesystem::path(argv0).parent_path() : self.parent_path();
    return (dir / "OrvoConsole").string();
}

// Waits until `port` answers `request` (any answer without error).
bool WaitAnswer(Manager& manager, std::uint16_t port, const std::vector<std::uint8_t>& request,
                const Child& child) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kStartWaitMs);
    while (SteadyClock::now() < deadline && child.Started()) {
        auto m = manager.Ask(port, request, 100);
        if (m != nullptr && m->pdu.errorStatus.Get() == 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    const int runMs = argc > 2 ? std::max(100, std::atoi(argv[2])) : kDefaultRunMs;
    const auto dir =
        std::filesystem::temp_directory_path() / ("orvo-snmpd-bench-" + std::to_string(::getpid()));
    int result = 0;
    {
        Console console(dir / "console", ConsoleProgram(argv[0]));
        Snmpd snmpd(dir / "snmpd");
        Manager manager;
        const auto sysDescr = Request(SnmpPdu::kGetRequest, kSysDescrOid, 1);
        if (!WaitAnswer(manager, snmpd.Port(), sysDescr, snmpd)) {
            std::fprintf(stderr, "snmpd does not answer on port %u\n", snmpd.Port());
            return 1;
        }
        // The console answers once its agent runs; the block objects need the login, and the
        // first read of the block.
        if (!WaitAnswer(manager, console.Port(), sysDescr, console) ||
            !WaitAnswer(manager, console.Port(),
                        Request(SnmpPdu::kSetRequest, SnmpClient::kLoginOid, 1, "secret"),
                        console) ||
            !WaitAnswer(manager, console.Port(), Request(SnmpPdu::kGetRequest, ObjectOid(1), 1),
                        console)) {
            std::fprintf(stderr, "the console's agent does not answer on port %u (see %s)\n",
                         console.Port(), console.Log().c_str());
            return 1;
        }
        // Answers to start-up requests sent again while the console started.
        manager.Drain(kLossWaitMs);
        const struct {
            const char* name;
            std::uint16_t port;
            const char* sysDescr;
        } targets[] = {{"console", console.Port(), "iso.3.6.1.4.1.500.1.10009.1001.1.1.0"},
                       {"snmpd", snmpd.Port(), "bench"}};
        const struct {
            const char* name;
            Pool (*pool)(int outstanding, const char* sysDescr);
        } cases[] = {
            {"GET of one scalar",
             [](int outstanding, const char* d) { return ScalarPool(outstanding, d); }},
            {"GET, module of 1000 objects", [](int, const char*) { return GetPool(); }},
            {"GETNEXT, module of 1000 objects", [](int, const char*) { return GetNextPool(); }},
        };
        using Key = std::tuple<std::string, std::string, int>;  // case, target, outstanding
        // The client threads, and the answers each has found right, by case, target and
        // outstanding (the pools stay the same from round to round).
        std::vector<Manager> clients(kClientThreads);
        std::map<Key, Pool> pools;
        std::map<Key, std::vector<Verified>> verified;
        std::map<Key, std::vector<double>> rates;
        std::map<Key, std::vector<double>> busy;
        std::map<Key, long> lost;
        std::map<std::string, long> wrong;
        std::map<std::string, std::vector<double>> walkMs;
        std::map<std::string, long> walked;
        for (int round = 0; round < rounds; ++round) {
            for (const auto& c : cases) {
                for (int outstanding : kOutstanding) {
                    for (const auto& t : targets) {
                        const Key key{c.name, t.name, outstanding};
                        if (pools.count(key) == 0) {
                            pools[key] = c.pool(outstanding, t.sysDescr);
                            verified[key].resize(clients.size());
                        }
                        const RunResult r =
                            RunLoad(clients, verified[key], t.port, outstanding, runMs, pools[key]);
                        rates[key].push_back(r.rate);
                        busy[key].push_back(100 * r.busiest);
                        lost[key] += r.lost;
                        wrong[t.name] += r.wrong;
                    }
                }
            }
            for (const auto& t : targets) {
                double seconds = 0;
                walked[t.name] = manager.Walk(t.port, seconds, wrong[t.name]);
                walkMs[t.name].push_back(seconds * 1000);
            }
        }
        std::printf(
            "%d rounds of %d ms; answers per second as median [lowest-highest] of the rounds, the "
            "ratio's spread from each round's own ratio; up to %d client threads, the busiest "
            "one's CPU share (median); every answer checked\n",
            rounds, runMs, kClientThreads);
        for (const auto& c : cases) {
            std::printf("%s\n", c.name);
            for (int outstanding : kOutstanding) {
                const Key a{c.name, "console", outstanding};
                const Key d{c.name, "snmpd", outstanding};
                std::vector<double> ratios;
                for (std::size_t r = 0; r < rates[a].size() && r < rates[d].size(); ++r) {
                    if (rates[d][r] > 0) ratios.push_back(rates[a][r] / rates[d][r]);
                }
                std::printf(
                    "  outstanding %2d: console %s  snmpd %s  console/snmpd %s  (lost %ld/%ld; "
                    "client busy %.0f%%/%.0f%%)\n",
                    outstanding, Spread(rates[a], "%.0f").c_str(), Spread(rates[d], "%.0f").c_str(),
                    Spread(ratios, "%.2f").c_str(), lost[a], lost[d], Median(busy[a]),
                    Median(busy[d]));
            }
        }
        std::vector<double> walkRatios;
        for (std::size_t r = 0; r < walkMs["console"].size() && r < walkMs["snmpd"].size(); ++r) {
            if (walkMs["snmpd"][r] > 0)
                walkRatios.push_back(walkMs["console"][r] / walkMs["snmpd"][r]);
        }
        std::printf(
            "Walk of the module (GETNEXT after GETNEXT), ms\n"
            "  console %ld objects %s  snmpd %ld objects %s  console/snmpd time %s\n",
            walked["console"], Spread(walkMs["console"], "%.1f").c_str(), walked["snmpd"],
            Spread(walkMs["snmpd"], "%.1f").c_str(), Spread(walkRatios, "%.2f").c_str());
        std::printf("Wrong answers: console %ld, snmpd %ld\n", wrong["console"], wrong["snmpd"]);

        std::vector<std::vector<std::uint8_t>> missed;
        for (int i = 0; i < kMissedGets; ++i)
            missed.push_back(
                Request(SnmpPdu::kGetRequest,
                        Mib::BlockModuleOid(static_cast<std::uint16_t>(20000 + i / 1000),
                                            static_cast<std::uint16_t>(0x4000 + i % 1000)) +
                            ".1",
                        i + 1));
        const long before = console.ResidentKb();
        const long answered =
            manager.AnswerAll(console.Port(), missed, kMissedOutstanding, SnmpPdu::kNoSuchName);
        const long after = console.ResidentKb();
        std::printf(
            "%d GETs of blocks without a module: %ld answered noSuchName; console resident "
            "%ld kB before, %ld kB after (%+ld kB)\n",
            kMissedGets, answered, before, after, after - before);
        if (answered != kMissedGets) result = 1;
        if (wrong["console"] != 0 || wrong["snmpd"] != 0 ||
            walked["console"] != snmpbench::kLargeObjects ||
            walked["snmpd"] != snmpbench::kLargeObjects)
            result = 1;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return result;
}
