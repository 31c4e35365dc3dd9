/*
 * Finds the user who owns the far end of a TCP connection on this machine by sending the kernel
 * one netlink socket-diagnostics request. PeerOwner reads the connection's own and peer addresses,
 * turns each into an End with ToEnd, and builds a Request that names the far socket by swapping
 * the two. It sends the request and reads one answer, waiting at most a second. ParseAnswer walks
 * the netlink messages received, skips those with another sequence number, and takes the uid from
 * the record that carries this request's number.
 */
#include "Platform/SocketDiag.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace platform {

namespace {

// A kernel that does not answer within this time is taken as unable to answer.
constexpr long kAnswerWaitMs = 1000;

// Every thread shares this counter, so fetch_add gives each request its own sequence number;
// counting starts at 1.
std::atomic<std::uint32_t> g_sequence{1};

// One side of the connection as the request carries it: the family, the address in network
// order (IPv4 in its first word) and the port in network order.
struct End {
    int family = AF_UNSPEC;
    std::uint32_t address[4] = {};
    std::uint16_t port = 0;
};

// An IPv6 end with an IPv4-mapped address becomes the IPv4 end the kernel keeps it as.
bool ToEnd(const sockaddr_storage& sa, socklen_t len, End& end) {
    // The length check makes sure a whole sockaddr_in was filled before it is read; a shorter
    // address or another family makes PeerOwner answer false.
    if (sa.ss_family == AF_INET && len >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(sa);
        end.family = AF_INET;
        end.address[0] = in.sin_addr.s_addr;
        end.port = in.sin_port;
        return true;
    }
    if (sa.ss_family == AF_INET6 && len >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(sa);
        end.port = in6.sin6_port;
        if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) {
            end.family = AF_INET;
            std::memcpy(&end.address[0], &in6.sin6_addr.s6_addr[12], 4);
        } else {
            end.family = AF_INET6;
            std::memcpy(end.address, &in6.sin6_addr, sizeof end.address);
        }
        return true;
    }
    return false;
}

struct Request {
    nlmsghdr header;
    inet_diag_req_v2 body;
};

}  // namespace

bool SocketDiag::ParseAnswer(const std::uint8_t* bytes, std::size_t n, std::uint32_t sequence,
                             unsigned& uid) {
    if (bytes == nullptr) return false;
    std::size_t offset = 0;
    // Each pass needs a whole header left; offset never passes n, so the subtraction cannot wrap.
    while (n - offset >= sizeof(nlmsghdr)) {
        nlmsghdr header;
        std::memcpy(&header, bytes + offset, sizeof header);
        // A length below a header or beyond the received bytes means a malformed answer, so
        // parsing stops rather than read past the buffer.
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > n - offset) return false;
        const std::uint8_t* body = bytes + offset + NLMSG_HDRLEN;
        const std::size_t bodyBytes =
            header.nlmsg_len > NLMSG_HDRLEN ? header.nlmsg_len - NLMSG_HDRLEN : 0;
        if (header.nlmsg_seq == sequence) {
            // For this request, NLMSG_ERROR (ENOENT when no socket matches) or NLMSG_DONE means no
            // owner; only a SOCK_DIAG_BY_FAMILY record long enough for an inet_diag_msg gives the
            // uid.
            if (header.nlmsg_type == NLMSG_ERROR || header.nlmsg_type == NLMSG_DONE) return false;
            if (header.nlmsg_type != SOCK_DIAG_BY_FAMILY) return false;
            if (bodyBytes < sizeof(inet_diag_msg)) return false;
            inet_diag_msg record;
            std::memcpy(&record, body, sizeof record);
            uid = record.idiag_uid;
            return true;
        }
        // Something else (an answer to an earlier request that timed out): skip it.
        const std::size_t step = NLMSG_ALIGN(header.nlmsg_len);
        // Messages start at 4-byte aligned offsets, e.g. a 98-byte message moves the offset by
        // 100; a step past the end stops the walk with false.
        if (step == 0 || step > n - offset) return false;
        offset += step;
    }
    return false;
}

bool SocketDiag::PeerOwner(int s, unsigned& uid) {
    sockaddr_storage localAddress{};
    sockaddr_storage peerAddress{};
    socklen_t localLen = sizeof localAddress;
    socklen_t peerLen = sizeof peerAddress;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&localAddress), &localLen) != 0) {
        return false;
    }
    if (::getpeername(s, reinterpret_cast<sockaddr*>(&peerAddress), &peerLen) != 0) return false;
    End local;
    End peer;
    if (!ToEnd(localAddress, localLen, local) || !ToEnd(peerAddress, peerLen, peer)) return false;
    // One request carries a single family for both addresses, so the two ends must agree.
    if (local.family != peer.family) return false;

    const int diag = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diag < 0) return false;
    timeval wait{};
    wait.tv_sec = kAnswerWaitMs / 1000;
    wait.tv_usec = (kAnswerWaitMs % 1000) * 1000;
    ::setsockopt(diag, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

    const std::uint32_t sequence = g_sequence.fetch_add(1);
    Request request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = sequence;
    request.body.sdiag_family = static_cast<std::uint8_t>(local.family);
    request.body.sdiag_protocol = IPPROTO_TCP;
    // ~0u selects every TCP state, so a connection that is closing is still found.
    request.body.idiag_states = ~0u;
    // The other end: its local side is our peer, its remote side is us.
    request.body.id.idiag_sport = peer.port;
    request.body.id.idiag_dport = local.port;
    std::memcpy(request.body.id.idiag_src, peer.address, sizeof peer.address);
    std::memcpy(request.body.id.idiag_dst, local.address, sizeof local.address);
    // INET_DIAG_NOCOOKIE in both words makes the kernel match on the addresses and ports alone.
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    // A zero nl_pid addresses the kernel itself.
    kernel.nl_family = AF_NETLINK;
    bool found = false;
    if (::sendto(diag, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel),
                 sizeof kernel) == static_cast<ssize_t>(sizeof request)) {
        alignas(nlmsghdr) std::uint8_t answer[kAnswerBytes];
        const ssize_t n = ::recv(diag, answer, sizeof answer, 0);
        // A recv that times out or fails leaves found false; the netlink socket is closed on every
        // path once opened.
        if (n > 0) found = ParseAnswer(answer, static_cast<std::size_t>(n), sequence, uid);
    }
    ::close(diag);
    return found;
}

}  // namespace platform
