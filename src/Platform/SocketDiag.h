#pragma once
// The owner of the other end of a TCP connection made on this machine, asked of the kernel's
// socket diagnostics (netlink, NETLINK_SOCK_DIAG) with one exact request: the other end is the
// socket whose local address and port are our peer's and whose remote address and port are our
// own. The cost is one round trip whatever the number of sockets on the machine.
//
//   request   nlmsghdr (SOCK_DIAG_BY_FAMILY, NLM_F_REQUEST) | inet_diag_req_v2
//             family AF_INET or AF_INET6, protocol TCP, every state, the four-tuple, no cookie
//   answer    nlmsghdr (SOCK_DIAG_BY_FAMILY) | inet_diag_msg, whose idiag_uid is the owner;
//             or nlmsghdr (NLMSG_ERROR) with the error (ENOENT: no such socket)
//
// IPv4, IPv6, and IPv6 sockets that carry IPv4-mapped addresses (asked as IPv4, where the
// kernel keeps them) are served. Every answer is checked against the bytes received.

#include <cstddef>
#include <cstdint>

namespace platform {

class SocketDiag {
public:
    // The largest answer read; an exact request has one message of about 100 bytes.
    static constexpr std::size_t kAnswerBytes = 8192;

    // The owner of the other end of connected socket s. False when s is not a connected TCP
    // socket, the other end is not a socket of this machine (or has gone), or the kernel cannot
    // be asked.
    static bool PeerOwner(int s, unsigned& uid);

    // Reads one answer to the request with sequence number `sequence`: true with the owner when
    // it is a socket's record, false for an error, another sequence or a short or malformed
    // message. Exposed for tests of malformed answers.
    static bool ParseAnswer(const std::uint8_t* bytes, std::size_t n, std::uint32_t sequence,
                            unsigned& uid);
};

}  // namespace platform
