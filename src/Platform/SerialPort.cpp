/*
 * Maps port names to device paths and drives an exclusively held, raw, non-blocking terminal line
 * whose reads and writes wait through poll. Name checks, device lookup and the process-wide link
 * directory are static and shared by every instance, guarded by one mutex. Each instance owns one
 * descriptor, fd_, from a successful Open until Close or destruction. SetLine, the read and write
 * calls and Flush need an open port; on a closed one they return failure values or do nothing.
 */
#include "Platform/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

// Guards the link directory below; g_directorySet lets a directory set in code, even an empty one,
// override the environment variable.
std::mutex g_directoryMutex;
std::string g_linkDirectory;
bool g_directorySet = false;

// ok is false for any rate not listed here, and callers must not use the returned value then.
speed_t SpeedConstant(std::uint32_t baud, bool& ok) {
    ok = true;
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 921600:
            return B921600;
        default:
            ok = false;
            return B0;
    }
}

}  // namespace

int SerialPort::PortNumber(const std::string& name) {
    // Four to six characters allow one to three digits; the first-digit check rules out "COM0" and
    // zero padding such as "COM07". "COM300" passes the shape test but exceeds kMaxPortNumber and
    // gives 0.
    if (name.size() < 4 || name.size() > 6 || name.compare(0, 3, "COM") != 0) return 0;
    if (name[3] < '1' || name[3] > '9') return 0;
    int n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        n = n * 10 + (name[i] - '0');
    }
    return n <= kMaxPortNumber ? n : 0;
}

void SerialPort::SetLinkDirectory(const std::string& directory) {
    std::lock_guard<std::mutex> guard(g_directoryMutex);
    g_linkDirectory = directory;
    g_directorySet = true;
}

std::string SerialPort::LinkDirectory() {
    std::lock_guard<std::mutex> guard(g_directoryMutex);
    // Once set, the stored directory wins; otherwise the environment is read again on every call,
    // so a change to it takes effect at once.
    if (g_directorySet) return g_linkDirectory;
    const char* env = std::getenv(kLinkDirectoryVariable);
    return env != nullptr ? std::string(env) : std::string();
}

bool SerialPort::DevicePath(const std::string& name, std::string& path) {
    const int n = PortNumber(name);
    if (n == 0) return false;
    const std::string directory = LinkDirectory();
    // A link directory, once given, is the whole list of lines: a name it lacks is no device
    // (its path there does not exist), so a console run with one never opens a real line.
    if (!directory.empty()) {
        path = directory + "/" + name;
        return true;
    }
    // Port numbers start at 1 and device numbers at 0: "COM1" gives /dev/ttyS0 and "COM12" gives
    // /dev/ttyS11.
    path = "/dev/ttyS" + std::to_string(n - 1);
    return true;
}

bool SerialPort::IsSerialPort(const std::string& name) {
    std::string path;
    if (!DevicePath(name, path)) return false;
    // O_NONBLOCK keeps the open from waiting for carrier on a modem line, and O_NOCTTY keeps the
    // device from becoming this process's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool tty = ::isatty(fd) == 1;
    ::close(fd);
    return tty;
}

bool SerialPort::Open(const std::string& name, std::uint32_t baud, int stopBits) {
    Close();
    std::string path;
    if (!DevicePath(name, path)) {
        errno = EINVAL;
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // The short-circuit order matters: a device that is not a terminal is neither locked nor
    // marked exclusive. flock refuses a second holder of the advisory lock, and TIOCEXCL refuses
    // further opens of the device.
    if (::isatty(fd) != 1 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        const int error = errno;
        ::close(fd);
        // When the failing check left errno at 0, ENOTTY is reported so the caller always sees a
        // nonzero reason.
        errno = error == 0 ? ENOTTY : error;
        return false;
    }
    // fd_ must be set before SetLine, which works on fd_; on failure Close then releases the
    // exclusivity and the lock.
    fd_ = fd;
    device_ = path;
    if (!SetLine(baud, stopBits)) {
        Close();
        return false;
    }
    // TIOCMBIC clears the modem lines listed in the mask, here DTR and RTS.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIC, &lines);  // a pty has no modem lines; that is not a failure
    // Discards anything queued on the device before the new settings took effect.
    Flush();
    return true;
}

void SerialPort::Close() {
    // Exclusivity and the lock are released before the descriptor is closed; device_ keeps the
    // last path.
    if (fd_ < 0) return;
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

bool SerialPort::SetLine(std::uint32_t baud, int stopBits) {
    if (fd_ < 0) return false;
    bool known = false;
    const speed_t speed = SpeedConstant(baud, known);
    if (!known) {
        errno = EINVAL;
        return false;
    }
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) return false;
    ::cfmakeraw(&t);
    // These clear what raw mode may leave set: software and hardware flow control, parity checks
    // and the stop-bit choice, so every call yields the same line shape.
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    // Any stopBits other than 1, including 0 or 3, selects two stop bits.
    if (stopBits != 1) t.c_cflag |= CSTOPB;
    // VMIN and VTIME of 0 make read return at once with whatever is there; all waiting is left to
    // poll.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    return ::tcsetattr(fd_, TCSANOW, &t) == 0;
}

int SerialPort::ReadByte(int timeoutMs) {
    if (fd_ < 0) return kReadClosed;
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    // An interrupted poll is reported as a timeout rather than a failure, so callers simply try
    // again.
    if (r == 0 || (r < 0 && errno == EINTR)) return kReadTimeout;
    if (r < 0) return kReadClosed;
    std::uint8_t byte = 0;
    const ssize_t n = ::read(fd_, &byte, 1);
    if (n == 1) return byte;
    // EAGAIN after a ready poll counts as no data yet; a read of 0 falls through to kReadClosed.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return kReadTimeout;
    return kReadClosed;
}

// A single read follows the poll, so fewer than n bytes may come back even when more arrive soon
// after.
long SerialPort::Read(std::uint8_t* bytes, std::uint32_t n, int timeoutMs) {
    if (fd_ < 0) return kReadClosed;
    if (n == 0) return 0;
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    if (r == 0 || (r < 0 && errno == EINTR)) return kReadTimeout;
    if (r < 0) return kReadClosed;
    const ssize_t got = ::read(fd_, bytes, n);
    if (got > 0) return static_cast<long>(got);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return kReadTimeout;
    return kReadClosed;
}

long SerialPort::Write(const std::uint8_t* bytes, std::uint32_t n, int timeoutMs) {
    if (fd_ < 0) return -1;
    std::uint32_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd_, bytes + done, n - done);
        if (w > 0) {
            done += static_cast<std::uint32_t>(w);
            continue;
        }
        // A hard error after some bytes still reports the partial count; only a failure before any
        // byte was written gives -1.
        if (w < 0 && errno != EAGAIN && errno != EINTR) return done > 0 ? done : -1;
        pollfd p{fd_, POLLOUT, 0};
        // Each poll waits up to timeoutMs afresh, so the total time can exceed timeoutMs; a poll
        // timeout or error ends the loop with the count so far.
        if (::poll(&p, 1, timeoutMs) <= 0) break;
    }
    return done;
}

void SerialPort::Flush() {
    if (fd_ >= 0) ::tcflush(fd_, TCIOFLUSH);
}

}  // namespace platform
