/*
 * Wraps platform::SerialPort for one UART and converts a UART setting to and from parameter words.
 * Open and close take portLock_ exclusively, while reads, writes and line changes share it, so a
 * close waits for calls already in progress. open_ is cleared before the lock is taken, so a read
 * that fails because of a concurrent close reports not open rather than failure.
 */
#include "Drivers/Io/Uart/Uart.h"

#include <cerrno>
#include <mutex>

#include "RTOS/DebugPrint.h"
#include "RTOS/Task.h"

// Words 0 and 1 hold the speed, low word first, so 115200 is 0xC200 then 0x0001. Each later word
// holds two name characters, low byte first. The name stops at the first zero byte or at
// kNameChars. A null or short input returns the default setting.
UartSetting UartSetting::FromWords(const std::uint16_t* words, std::uint32_t count) {
    UartSetting s;
    if (words == nullptr || count < 2) return s;
    if (count > kWords) count = kWords;
    s.speed = static_cast<std::uint32_t>(words[0]) | (static_cast<std::uint32_t>(words[1]) << 16);
    s.name.clear();
    for (std::uint32_t i = 0; i < (count - 2) * 2 && i < kNameChars; ++i) {
        const std::uint16_t w = words[2 + i / 2];
        const char c = static_cast<char>((i & 1) == 0 ? (w & 0xFF) : (w >> 8));
        if (c == '\0') break;
        s.name.push_back(c);
    }
    return s;
}

void UartSetting::ToWords(std::uint16_t (&words)[kWords]) const {
    // All words are zeroed first, so unused name bytes read as the end of the name. At most
    // kNameChars - 1 characters are written.
    for (auto& w : words)
        w = 0;
    words[0] = static_cast<std::uint16_t>(speed & 0xFFFF);
    words[1] = static_cast<std::uint16_t>(speed >> 16);
    for (std::uint32_t i = 0; i < name.size() && i < kNameChars - 1; ++i) {
        const auto c = static_cast<std::uint8_t>(name[i]);
        words[2 + i / 2] |= static_cast<std::uint16_t>((i & 1) == 0 ? c : (c << 8));
    }
}

Uart::~Uart() {
    Close();
}

bool Uart::Open(const UartSetting& setting) {
    // Any earlier port is closed, and the code pauses reopenPauseMs_ before reopening. The new
    // speed is stored first so that OpenPort uses it.
    Close();
    Task::Sleep(reopenPauseMs_.load());
    baud_.store(setting.speed);
    return OpenPort(setting.name.c_str());
}

bool Uart::OpenPort(const char* name) {
    const std::string portName = name != nullptr ? name : "";
    std::string path;
    platform::SerialPort::DevicePath(portName, path);
    DebugPrintf("Abrindo %s\n", path.empty() ? portName.c_str() : path.c_str());
    std::unique_lock<std::shared_mutex> guard(portLock_);
    device_ = path.c_str();
    portName_ = portName;
    if (!port_.Open(portName, baud_.load(), stopBits_.load())) {
        DebugPrintf("OpenUart error\n");
        open_.store(false);
        return false;
    }
    open_.store(true);
    return true;
}

void Uart::Close() {
    open_.store(false);
    std::unique_lock<std::shared_mutex> guard(portLock_);
    port_.Close();
}

bool Uart::IsValidPort(const char* name) const {
    const std::string n = name != nullptr ? std::string(name) : portName_;
    if (platform::SerialPort::IsSerialPort(n)) return true;
    DebugPrintf("IsValidPort error %d\n", errno);
    return false;
}

int Uart::ReadByte() {
    if (!open_.load()) return kNotOpen;
    std::shared_lock<std::shared_mutex> guard(portLock_);
    if (!port_.IsOpen()) return kNotOpen;
    const int r = port_.ReadByte(static_cast<int>(timeout_));
    if (r == platform::SerialPort::kReadTimeout) return kTimedOut;
    // A failure after a concurrent Close is reported as kNotOpen.
    if (r < 0) return open_.load() ? kFailed : kNotOpen;
    return r;
}

long Uart::ReadSome(std::uint8_t* buffer, std::uint32_t n) {
    if (!open_.load()) return kNotOpen;
    std::shared_lock<std::shared_mutex> guard(portLock_);
    if (!port_.IsOpen()) return kNotOpen;
    const long r = port_.Read(buffer, n, static_cast<int>(timeout_));
    if (r == platform::SerialPort::kReadTimeout) return kTimedOut;
    if (r < 0) return open_.load() ? kFailed : kNotOpen;
    return r;
}

bool Uart::Read(std::uint8_t* buffer, std::uint32_t n) {
    // Stops at the first byte that fails or times out; bytes already read stay in buffer.
    for (std::uint32_t i = 0; i < n; ++i) {
        const int b = ReadByte();
        if (b < 0) return false;
        buffer[i] = static_cast<std::uint8_t>(b);
    }
    return true;
}

bool Uart::Write(const std::uint8_t* bytes, std::uint32_t n) {
    if (n == 0) return true;
    if (!open_.load()) return false;
    std::uint32_t done = 0;
    // Makes at most kMaxWrites attempts and pauses kWritePauseMs after each. A first attempt may
    // write nothing, but an empty later attempt fails. The lock is released between attempts so
    // Close is not held up.
    for (int attempt = 0; attempt < kMaxWrites && done < n; ++attempt) {
        long w;
        {
            std::shared_lock<std::shared_mutex> guard(portLock_);
            if (!port_.IsOpen()) return false;
            w = port_.Write(bytes + done, n - done, kWriteWaitMs);
        }
        if (w < 0) return false;
        if (w == 0 && attempt > 0) return false;  // nothing went out within the wait
        done += static_cast<std::uint32_t>(w);
        Task::Sleep(kWritePauseMs);
    }
    return done == n;
}

void Uart::SetBaud(std::uint32_t speed) {
    baud_.store(speed);
    // A speed of 0 is stored but not applied, and the line changes at once only on an open port.
    if (speed == 0) return;
    std::shared_lock<std::shared_mutex> guard(portLock_);
    if (port_.IsOpen()) port_.SetLine(speed, stopBits_.load());
}

void Uart::SetStopBits(int n) {
    // Any count other than 1 means 2 stop bits.
    stopBits_.store(n == 1 ? 1 : 2);
    std::shared_lock<std::shared_mutex> guard(portLock_);
    const std::uint32_t baud = baud_.load();
    if (port_.IsOpen() && baud != 0) port_.SetLine(baud, stopBits_.load());
}
