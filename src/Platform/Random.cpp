/*
 * Fills a caller's buffer from the kernel's random source. It first calls getrandom in a loop that
 * keeps partial results and retries when interrupted. If any other failure leaves bytes missing,
 * it reads the rest from /dev/urandom the same way.
 */
#include "Platform/Random.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool Random::Fill(void* bytes, std::size_t n) {
    auto* p = static_cast<unsigned char*>(bytes);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::getrandom(p + done, n - done, 0);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        break;
    }
    // The fallback continues from done, so bytes already filled by getrandom are kept and only the
    // remainder is read from the device.
    if (done == n) return true;
    // A kernel without getrandom: the random device.
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    while (done < n) {
        const ssize_t got = ::read(fd, p + done, n - done);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(fd);
    return done == n;
}

}  // namespace platform
