// Loopback load driver: the agent against Debian's snmpd in the same run, one manager socket
// keeping 1, then 16, requests outstanding for a fixed time, round after round, the median of
// the rounds printed with the agent's ratio to snmpd.
//   - GET of one scalar: the agent its system group object, snmpd its sysDescr.0;
//   - a module of 1,000 objects (the agent: a MIB module of 1,000 INTEGER scalars over a block of
//     1,000 words; snmpd: the same 1,000 OIDs and values as a static table of `override`
//     entries): GET of object k and GETNEXT from object k, k going round the 1,000, and a full
//     walk of the module's subtree (GETNEXT after GETNEXT, one outstanding) timed end to end.
// snmpd runs unprivileged on a free port with a configuration of its own.
//
//   snmp_vs_snmpd [rounds=7] [milliseconds per run=1000]

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "SnmpBenchAgent.h"

namespace {

using platform::Socket;
using SteadyClock = std::chrono::steady_clock;

constexpr int kStartWaitMs = 20000;
constexpr int kLossWaitMs = 200;  // an answer this late counts as lost: the request is sent again
constexpr int kDefaultRounds = 7;
constexpr int kDefaultRunMs = 1000;
constexpr int kOutstanding[] = {1, 16};

using Requests = std::vector<std::vector<std::uint8_t>>;

std::vector<std::uint8_t> Request(std::uint32_t type, const std::string& oid,
                                  std::int32_t requestId) {
    SnmpMessage m;
    m.community.Set("public");
    m.pdu.SetType(type);
    m.pdu.requestId.Set(requestId);
    auto b = std::make_unique<SnmpVarBind>();
    b->name.Set(oid.c_str());
    m.pdu.bindings.PushFront(std::move(b));
    std::uint32_t n = 0;
    const std::uint8_t* p = m.Encode(n);
    return std::vector<std::uint8_t>(p, p + n);
}

std::vector<std::uint8_t> GetRequest(std::int32_t requestId) {
    return Request(SnmpPdu::kGetRequest, "iso.3.6.1.2.1.1.1.0", requestId);
}

Requests ScalarRequests(int outstanding) {
    Requests r;
    for (int i = 0; i < outstanding; ++i)
        r.push_back(GetRequest(i + 1));
    return r;
}

// One request of `type` per object of the large module, object k's OID.
Requests LargeRequests(std::uint32_t type) {
    Requests r;
    for (int k = 1; k <= snmpbench::kLargeObjects; ++k)
        r.push_back(
            Request(type, std::string(snmpbench::kLargeModuleOid) + "." + std::to_string(k), k));
    return r;
}

// snmpd in the foreground with a configuration of its own, stopped by the destructor.
class Snmpd {
public:
    explicit Snmpd(const std::filesystem::path& dir) : dir_(dir) {
        std::filesystem::create_directories(dir_);
        port_ = FreePort();
        const std::string conf = (dir_ / "snmpd.conf").string();
        std::ofstream out(conf);
        out << "rocommunity public 127.0.0.1\n"
            << "sysDescr bench\n"
            << "dontLogTCPWrappersConnects yes\n";
        // The large module's OIDs and values as a static table.
        for (int k = 1; k <= snmpbench::kLargeObjects; ++k)
            out << "override .1.3.6.1.4.1.500.1.10151.16384." << k << " integer " << k << "\n";
        out.close();
        const std::string address = "udp:127.0.0.1:" + std::to_string(port_);
        const std::string persistent = dir_.string();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("SNMP_PERSISTENT_DIR", persistent.c_str(), 1);
            ::setenv("SNMPCONFPATH", persistent.c_str(), 1);
            ::setenv("MIBS", "", 1);
            ::setenv("MIBDIRS", "/nonexistent", 1);
            const std::string pidFile = (dir_ / "snmpd.pid").string();
            ::execlp("snmpd", "snmpd", "-f", "-Lf", "/dev/null", "-C", "-c", conf.c_str(), "-p",
                     pidFile.c_str(), "-M", "/nonexistent", "-m", "", address.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Snmpd() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    std::uint16_t Port() const { return port_; }
    bool Started() const { return pid_ > 0; }

private:
    static std::uint16_t FreePort() {
        Socket::Handle s = Socket::CreateUdp();
        Socket::Bind(s, "127.0.0.1", 0);
        const std::uint16_t port = Socket::LocalPort(s);
        Socket::Close(s);
        return port;
    }

    std::filesystem::path dir_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

class Manager {
public:
    Manager() : socket_(Socket::CreateUdp()) { Socket::Bind(socket_, "127.0.0.1", 0); }
    ~Manager() { Socket::Close(socket_); }

    // One request answered, within `waitMs`.
    bool Ask(std::uint16_t port, int waitMs) {
        const auto request = GetRequest(1);
        Socket::SendTo(socket_, request.data(), request.size(), "127.0.0.1", port);
        return Receive(waitMs);
    }

    // Answers per second with `outstanding` requests in flight for `ms` milliseconds, the
    // requests taken from `pool` in turn.
    double Rate(std::uint16_t port, int outstanding, int ms, long& lost, const Requests& pool) {
        std::size_t next = 0;
        const auto send = [&] {
            const auto& r = pool[next++ % pool.size()];
            Socket::SendTo(socket_, r.data(), r.size(), "127.0.0.1", port);
        };
        for (int i = 0; i < outstanding; ++i)
            send();
        long answered = 0;
        const auto start = SteadyClock::now();
        const auto end = start + std::chrono::milliseconds(ms);
        while (SteadyClock::now() < end) {
            if (!Receive(kLossWaitMs)) {
                // Refill the window: what is still in flight is counted as lost.
                ++lost;
                for (int i = 0; i < outstanding; ++i)
                    send();
                continue;
            }
            ++answered;
            send();
        }
        const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
        // Drain what is still in flight, so that the next run starts empty.
        while (Receive(50)) {
        }
        return static_cast<double>(answered) / seconds;
    }

    // A walk of the subtree under `root` (GETNEXT after GETNEXT): the objects found, and the
    // seconds it took; -1 objects when an answer did not come.
    long Walk(std::uint16_t port, const std::string& root, double& seconds) {
        const auto start = SteadyClock::now();
        std::string at = root;
        long found = 0;
        for (std::int32_t id = 1;; ++id) {
            const auto r = Request(SnmpPdu::kGetNextRequest, at, id);
            Socket::SendTo(socket_, r.data(), r.size(), "127.0.0.1", port);
            if (!Receive(kStartWaitMs)) return -1;
            const std::uint32_t header = 2 + ((buffer_[1] & 0x80) != 0 ? (buffer_[1] & 0x7F) : 0);
            if (received_ <= header) return -1;
            auto m = SnmpMessage::FromContents(buffer_ + header, received_ - header);
            if (m == nullptr || m->pdu.errorStatus.Get() != 0 || m->pdu.bindings.Head() == nullptr)
                break;
            const std::string name = m->pdu.bindings.Head()->name.Text();
            if (name.compare(0, root.size() + 1, root + ".") != 0) break;
            ++found;
            at = name;
        }
        seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
        return found;
    }

private:
    bool Receive(int waitMs) {
        Socket::PollItem item{socket_, Socket::kReadable, 0};
        if (Socket::Poll(&item, 1, waitMs) <= 0) return false;
        std::string from;
        std::uint16_t fromPort = 0;
        const long n = Socket::RecvFrom(socket_, buffer_, sizeof buffer_, from, fromPort);
        received_ = n > 0 ? static_cast<std::uint32_t>(n) : 0;
        return n > 0;
    }

    Socket::Handle socket_;
    std::uint8_t buffer_[2048] = {};
    std::uint32_t received_ = 0;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    const int runMs = argc > 2 ? std::max(100, std::atoi(argv[2])) : kDefaultRunMs;
    const auto dir =
        std::filesystem::temp_directory_path() / ("orvo-snmpd-bench-" + std::to_string(::getpid()));
    snmpbench::Agent agent;
    Snmpd snmpd(dir);
    Manager manager;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kStartWaitMs);
    while (!manager.Ask(snmpd.Port(), 100)) {
        if (!snmpd.Started() || SteadyClock::now() > deadline) {
            std::fprintf(stderr, "snmpd does not answer on port %u\n", snmpd.Port());
            return 1;
        }
    }
    if (!manager.Ask(agent.Port(), kStartWaitMs)) {
        std::fprintf(stderr, "the agent does not answer\n");
        return 1;
    }
    const struct {
        const char* name;
        std::uint16_t port;
    } targets[] = {{"agent", agent.Port()}, {"snmpd", snmpd.Port()}};
    const struct {
        const char* name;
        Requests (*pool)(int outstanding);
    } cases[] = {
        {"GET of one scalar", [](int outstanding) { return ScalarRequests(outstanding); }},
        {"GET, module of 1000 objects", [](int) { return LargeRequests(SnmpPdu::kGetRequest); }},
        {"GETNEXT, module of 1000 objects",
         [](int) { return LargeRequests(SnmpPdu::kGetNextRequest); }},
    };
    using Key = std::tuple<std::string, std::string, int>;  // case, target, outstanding
    std::map<Key, std::vector<double>> rates;
    std::map<Key, long> lost;
    std::map<std::string, std::vector<double>> walkMs;
    std::map<std::string, long> walked;
    for (int round = 0; round < rounds; ++round) {
        for (const auto& c : cases) {
            for (int outstanding : kOutstanding) {
                const Requests pool = c.pool(outstanding);
                for (const auto& t : targets) {
                    const Key key{c.name, t.name, outstanding};
                    rates[key].push_back(manager.Rate(t.port, outstanding, runMs, lost[key], pool));
                }
            }
        }
        for (const auto& t : targets) {
            double seconds = 0;
            walked[t.name] = manager.Walk(t.port, snmpbench::kLargeModuleOid, seconds);
            walkMs[t.name].push_back(seconds * 1000);
        }
    }
    std::printf("%d rounds of %d ms, medians (answers per second)\n", rounds, runMs);
    for (const auto& c : cases) {
        std::printf("%s\n", c.name);
        for (int outstanding : kOutstanding) {
            const Key a{c.name, "agent", outstanding};
            const Key d{c.name, "snmpd", outstanding};
            const double ra = Median(rates[a]);
            const double rd = Median(rates[d]);
            std::printf(
                "  outstanding %2d: agent %9.0f  snmpd %9.0f  agent/snmpd %.2f  (lost %ld/%ld)\n",
                outstanding, ra, rd, rd > 0 ? ra / rd : 0.0, lost[a], lost[d]);
        }
    }
    const double wa = Median(walkMs["agent"]);
    const double wd = Median(walkMs["snmpd"]);
    std::printf(
        "Walk of the module's subtree (GETNEXT after GETNEXT)\n"
        "  agent %ld objects %8.1f ms  snmpd %ld objects %8.1f ms  snmpd/agent time %.2f\n",
        walked["agent"], wa, walked["snmpd"], wd, wa > 0 ? wd / wa : 0.0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
