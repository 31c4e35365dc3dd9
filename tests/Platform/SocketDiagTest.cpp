/*
 * Checks SocketDiag against real TCP connections over loopback and against handmade netlink
 * answers. Listener and ConnectTo build connections over IPv4, IPv6, and an IPv6 listener taking
 * IPv4 callers. PeerOwner must then name the user owning the other end, seen from either end, and
 * refuse sockets that are not TCP connections. A forked child that drops to another user shows the
 * answer is that user's, not ours. ParseAnswer is fed buffers built from nlmsghdr and
 * inet_diag_msg to show it takes a uid only from a complete record carrying the request's sequence
 * number.
 */
#include "Platform/SocketDiag.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

using platform::SocketDiag;

namespace {

// A listening socket of the given family on its loopback address (or on every IPv6 address,
// taking IPv4 too, for `dualStack`), on a free port.
struct Listener {
    // -1 when socket, bind or listen failed; callers check it before using the port.
    int s = -1;
    int family = AF_INET;
    std::uint16_t port = 0;
    Listener(int fam, bool dualStack) : family(fam) {
        s = ::socket(fam, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0) return;
        // Zeroed, so port 0 is bound and the kernel picks a free one, read back through
        // getsockname below.
        sockaddr_storage sa{};
        socklen_t len = 0;
        if (fam == AF_INET) {
            auto& in = reinterpret_cast<sockaddr_in&>(sa);
            in.sin_family = AF_INET;
            in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            len = sizeof in;
        } else {
            // With IPV6_V6ONLY off and the any address, IPv4 callers reach this socket as mapped
            // addresses; with it on, only ::1 is bound.
            const int v6only = dualStack ? 0 : 1;
            ::setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
            auto& in6 = reinterpret_cast<sockaddr_in6&>(sa);
            in6.sin6_family = AF_INET6;
            in6.sin6_addr = dualStack ? in6addr_any : in6addr_loopback;
            len = sizeof in6;
        }
        // On failure the socket is closed and s set to -1, so the destructor closes nothing twice.
        if (::bind(s, reinterpret_cast<sockaddr*>(&sa), len) != 0 || ::listen(s, 8) != 0) {
            ::close(s);
            s = -1;
            return;
        }
        len = sizeof sa;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(fam == AF_INET ? reinterpret_cast<sockaddr_in&>(sa).sin_port
                                    : reinterpret_cast<sockaddr_in6&>(sa).sin6_port);
    }
    ~Listener() {
        if (s >= 0) ::close(s);
    }
};

// A connected socket of `family` to the loopback address of that family and `port`.
int ConnectTo(int family, std::uint16_t port) {
    // Returns -1 on any failure, closing what it opened; the caller owns and closes the returned
    // descriptor.
    const int c = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (c < 0) return -1;
    sockaddr_storage sa{};
    socklen_t len = 0;
    if (family == AF_INET) {
        auto& in = reinterpret_cast<sockaddr_in&>(sa);
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        in.sin_port = htons(port);
        len = sizeof in;
    } else {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(sa);
        in6.sin6_family = AF_INET6;
        in6.sin6_addr = in6addr_loopback;
        in6.sin6_port = htons(port);
        len = sizeof in6;
    }
    if (::connect(c, reinterpret_cast<sockaddr*>(&sa), len) != 0) {
        ::close(c);
        return -1;
    }
    return c;
}

bool HasIpv6Loopback() {
    // If ::1 cannot be bound, the cases that need IPv6 are skipped rather than failed.
    Listener probe(AF_INET6, false);
    return probe.s >= 0;
}

}  // namespace

TEST(SocketDiag, FindsTheOwnerOfTheOtherEndOverEveryLoopback) {
    struct Case {
        const char* name;
        int listenFamily;
        bool dualStack;
        int clientFamily;
    };
    const Case cases[] = {
        {"IPv4 loopback", AF_INET, false, AF_INET},
        {"IPv6 loopback", AF_INET6, false, AF_INET6},
        {"IPv4 caller of an IPv6 listener (mapped addresses)", AF_INET6, true, AF_INET},
    };
    const bool ipv6 = HasIpv6Loopback();
    for (const Case& c : cases) {
        if (!ipv6 && (c.listenFamily == AF_INET6 || c.clientFamily == AF_INET6)) continue;
        Listener listener(c.listenFamily, c.dualStack);
        ASSERT_GE(listener.s, 0) << c.name;
        const int client = ConnectTo(c.clientFamily, listener.port);
        ASSERT_GE(client, 0) << c.name;
        const int served = ::accept4(listener.s, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(served, 0) << c.name;
        // A marker value, so a success that left uid untouched shows as a mismatch.
        unsigned uid = 12345;
        EXPECT_TRUE(SocketDiag::PeerOwner(served, uid)) << c.name;
        // Both ends belong to this process, so the peer of either end is owned by our effective
        // uid.
        EXPECT_EQ(uid, static_cast<unsigned>(::geteuid())) << c.name;
        uid = 12345;
        EXPECT_TRUE(SocketDiag::PeerOwner(client, uid)) << c.name << ": either end finds the other";
        EXPECT_EQ(uid, static_cast<unsigned>(::geteuid())) << c.name;
        ::close(client);
        ::close(served);
    }
}

TEST(SocketDiag, NamesAnotherUsersConnection) {
    // Switching to another uid with setuid needs root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    constexpr unsigned kNobody = 65534;
    Listener listener(AF_INET, false);
    ASSERT_GE(listener.s, 0);
    int hold[2];
    // Keeps the child, and with it the connection, alive while the parent asks: the child's read
    // returns only when the parent closes the write end.
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls here: the parent has threads.
        ::close(hold[1]);
        // Distinct nonzero exit codes; any of them fails the status check below.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
        const int c = ConnectTo(AF_INET, listener.port);
        if (c < 0) ::_exit(3);
        char byte;
        (void)!::read(hold[0], &byte, 1);  // until the parent has asked
        ::_exit(0);
    }
    ::close(hold[0]);
    const int served = ::accept4(listener.s, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(served, 0);
    unsigned uid = 0;
    EXPECT_TRUE(SocketDiag::PeerOwner(served, uid));
    EXPECT_EQ(uid, kNobody);
    ::close(hold[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(served);
}

TEST(SocketDiag, RefusesWhatIsNotAConnection) {
    unsigned uid = 12345;
    const int unconnected = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_FALSE(SocketDiag::PeerOwner(unconnected, uid)) << "an unconnected socket";
    ::close(unconnected);
    EXPECT_FALSE(SocketDiag::PeerOwner(-1, uid)) << "no socket";
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    EXPECT_FALSE(SocketDiag::PeerOwner(pair[0], uid)) << "a local socket pair";
    ::close(pair[0]);
    ::close(pair[1]);
    EXPECT_EQ(uid, 12345u) << "nothing found leaves the owner alone";
}

namespace {

// An answer of one message: header (length, type, sequence) and `body` bytes.
std::vector<std::uint8_t> Message(std::uint32_t length, std::uint16_t type, std::uint32_t sequence,
                                  const std::vector<std::uint8_t>& body) {
    // The length field is set as given and may disagree with the bytes appended, which is how the
    // malformed cases are built.
    nlmsghdr header{};
    header.nlmsg_len = length;
    header.nlmsg_type = type;
    header.nlmsg_seq = sequence;
    std::vector<std::uint8_t> bytes(sizeof header);
    std::memcpy(bytes.data(), &header, sizeof header);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

std::vector<std::uint8_t> Record(unsigned uid) {
    // Only family and uid are set; the rest of the record stays zero.
    inet_diag_msg record{};
    record.idiag_family = AF_INET;
    record.idiag_uid = uid;
    std::vector<std::uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

}  // namespace

TEST(SocketDiag, ReadsOnlyWellFormedAnswersToItsOwnRequest) {
    constexpr std::uint32_t kSeq = 77;
    // Header plus one inet_diag_msg: the length of a complete record message.
    const std::uint32_t full = NLMSG_LENGTH(sizeof(inet_diag_msg));
    nlmsgerr error{};
    error.error = -ENOENT;
    std::vector<std::uint8_t> errorBody(sizeof error);
    std::memcpy(errorBody.data(), &error, sizeof error);
    // One sequence number below kSeq, so ParseAnswer must not take its uid 5.
    std::vector<std::uint8_t> stale = Message(full, SOCK_DIAG_BY_FAMILY, kSeq - 1, Record(5));
    const std::vector<std::uint8_t> mine = Message(full, SOCK_DIAG_BY_FAMILY, kSeq, Record(1000));
    std::vector<std::uint8_t> staleThenMine = stale;
    staleThenMine.insert(staleThenMine.end(), mine.begin(), mine.end());
    std::vector<std::uint8_t> cut = mine;
    // One byte short of the length its header claims.
    cut.resize(cut.size() - 1);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool found;
        unsigned uid;
    };
    // Every refused case must leave uid at 0: an error answer, an end-of-dump message, lengths
    // below the header size, above the bytes received or too small for a record, and buffers
    // shorter than one header.
    const std::vector<Case> cases = {
        {"a record for the request", mine, true, 1000},
        {"a stale answer first is skipped", staleThenMine, true, 1000},
        {"only another request's answer", stale, false, 0},
        {"no such socket", Message(NLMSG_LENGTH(sizeof error), NLMSG_ERROR, kSeq, errorBody), false,
         0},
        {"end of a dump", Message(NLMSG_LENGTH(0), NLMSG_DONE, kSeq, {}), false, 0},
        {"a record shorter than its header says", cut, false, 0},
        {"a header claiming less than itself", Message(4, SOCK_DIAG_BY_FAMILY, kSeq, Record(9)),
         false, 0},
        {"a record body too short",
         Message(NLMSG_LENGTH(8), SOCK_DIAG_BY_FAMILY, kSeq, std::vector<std::uint8_t>(8)), false,
         0},
        {"a header claiming more than was received",
         Message(full + 64, SOCK_DIAG_BY_FAMILY, kSeq, Record(9)), false, 0},
        {"fewer bytes than a header", std::vector<std::uint8_t>(7), false, 0},
        {"nothing", {}, false, 0},
    };
    for (const Case& c : cases) {
        unsigned uid = 0;
        // The sequence number passed is the one the answer must carry; records with any other are
        // skipped.
        EXPECT_EQ(SocketDiag::ParseAnswer(c.bytes.data(), c.bytes.size(), kSeq, uid), c.found)
            << c.name;
        EXPECT_EQ(uid, c.uid) << c.name;
    }
}
