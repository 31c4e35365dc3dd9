#include "Aplicativos/Interfaces/Mail/TextInterface.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "RTOS/DebugPrint.h"
#include "Util/LogLimiter.h"

namespace {

// Every session that reaches its deadline writes its line under one cause: a server that keeps
// dripping gets its lines counted.
constexpr const char* kDeadlineCause = "Mail session deadline";

// The log shows a sent line without its line end.
std::string ForLog(const std::string& text) {
    std::string shown = text;
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r'))
        shown.pop_back();
    return shown;
}

// Whole milliseconds from now to a time point, at least 1.
std::uint32_t MsUntil(std::chrono::steady_clock::time_point when,
                      std::chrono::steady_clock::time_point now) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
    return ms < 1 ? 1u : static_cast<std::uint32_t>(std::min<long long>(ms, 0x7FFFFFFF));
}

}  // namespace

TextInterface::TextInterface(const char* host, std::uint16_t port, const MailTimings& timings,
                             const char* protocol)
    : TcpClient(host, port),
      timings_(timings),
      protocol_(protocol != nullptr ? protocol : ""),
      start_(SteadyClock::now()) {}

TextInterface::~TextInterface() {
    // The reader thread may wait for room in the ring: free it before it is joined.
    Abort();
    Stop();
}

void TextInterface::ResetLocked() {
    read_ = write_;
    unread_ = 0;
    behind_ = 0;
    spaceReady_.notify_all();
}

void TextInterface::Reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    ResetLocked();
}

void TextInterface::Abort() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        aborted_ = true;
    }
    dataReady_.notify_all();
    spaceReady_.notify_all();
}

bool TextInterface::IsAborted() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return aborted_;
}

bool TextInterface::IsExpired() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return expired_;
}

void TextInterface::AllowLastWord() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!expired_) return;
    expired_ = false;
    lastWordUntil_ = SteadyClock::now() + std::chrono::milliseconds(timings_.byteTimeoutMs);
}

TextInterface::SteadyClock::time_point TextInterface::DeadlineLocked(std::uint64_t more) const {
    std::uint64_t ms = timings_.sessionMs;
    if (timings_.bytesPerSecond != 0) ms += (carried_ + more) * 1000 / timings_.bytesPerSecond;
    if (ms > timings_.maxSessionMs) ms = std::max(timings_.maxSessionMs, timings_.sessionMs);
    return std::max(start_ + std::chrono::milliseconds(ms), lastWordUntil_);
}

void TextInterface::ExpireLocked(std::unique_lock<std::mutex>& lock) {
    expired_ = true;
    if (reported_) return;
    reported_ = true;
    // The deadline as it stood, to the nearest second.
    const auto seconds = std::max<long long>(
        1, std::chrono::round<std::chrono::seconds>(DeadlineLocked() - start_).count());
    lock.unlock();
    LimitedLogLine(kDeadlineCause, LogLevel::Warning,
                   "<Mail>:sessão %s com %s:%u encerrada: passou do prazo de %lld s",
                   protocol_.c_str(), GetHost().c_str(), static_cast<unsigned>(GetPort()),
                   static_cast<long long>(seconds));
    lock.lock();
}

void TextInterface::MarkEnded() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ended_ = true;
    }
    dataReady_.notify_all();
}

int TextInterface::OnStart() {
    const int result = TcpClient::OnStart();
    {
        std::lock_guard<std::mutex> guard(mutex_);
        attempted_ = true;
    }
    dataReady_.notify_all();
    return result;
}

bool TextInterface::WaitConnected() {
    return WaitConnected(kConnectTimeoutMs + timings_.byteTimeoutMs);
}

bool TextInterface::WaitConnected(std::uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto until = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    while (!(attempted_ || ended_ || aborted_ || expired_)) {
        const auto now = SteadyClock::now();
        if (now >= DeadlineLocked()) {
            ExpireLocked(lock);
            break;
        }
        if (now >= until) break;
        dataReady_.wait_until(lock, std::min(until, DeadlineLocked()));
    }
    return !aborted_ && !expired_ && IsConnected();
}

void TextInterface::OnDisconnect() {
    MarkEnded();
}

void TextInterface::OnStop() {
    // The reader's loop has ended (also when the connection could not be made at all).
    MarkEnded();
}

void TextInterface::OnByte(std::uint8_t byte) {
    OnBytes(&byte, 1);
}

void TextInterface::OnBytes(const std::uint8_t* data, std::size_t count) {
    // As many bytes as there is room for go in under one lock.
    while (count > 0) {
        std::unique_lock<std::mutex> lock(mutex_);
        spaceReady_.wait(lock, [this] { return aborted_ || unread_ + kKeepBehind < kRingBytes; });
        if (aborted_) return;
        const bool wasEmpty = unread_ == 0;
        while (count > 0 && unread_ + kKeepBehind < kRingBytes) {
            ring_[write_] = *data++;
            write_ = (write_ + 1) % kRingBytes;
            ++unread_;
            ++carried_;
            --count;
        }
        lock.unlock();
        // The reader waits only on an empty ring.
        if (wasEmpty) dataReady_.notify_all();
    }
}

bool TextInterface::WaitForByteLocked(std::unique_lock<std::mutex>& lock, std::uint32_t timeoutMs) {
    const auto silenceEnd = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (aborted_ || expired_) return false;
        const auto now = SteadyClock::now();
        // Past the deadline nothing more is read, even what is waiting in the ring.
        if (now >= DeadlineLocked()) {
            ExpireLocked(lock);
            return false;
        }
        if (unread_ > 0) return true;
        if (ended_) return false;
        if (now >= silenceEnd) {
            ResetLocked();
            return false;
        }
        dataReady_.wait_until(lock, std::min(silenceEnd, DeadlineLocked()));
    }
}

std::uint8_t TextInterface::TakeByteLocked() {
    const std::uint8_t byte = ring_[read_];
    read_ = (read_ + 1) % kRingBytes;
    --unread_;
    behind_ = std::min(behind_ + 1, kKeepBehind);
    // The reader thread waits only on a full ring: it goes on once half of it is free again,
    // rather than for every byte taken.
    if (unread_ <= kRingBytes / 2) spaceReady_.notify_one();
    return byte;
}

int TextInterface::GetByte(std::uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!WaitForByteLocked(lock, timeoutMs)) return -1;
    return TakeByteLocked();
}

bool TextInterface::UngetByte(std::uint32_t n) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (n > behind_) return false;
    read_ = (read_ + kRingBytes - n) % kRingBytes;
    unread_ += n;
    behind_ -= n;
    return true;
}

bool TextInterface::SendBytes(const char* data, std::size_t n) {
    std::size_t sent = 0;
    while (sent < n) {
        const std::size_t piece = std::min<std::size_t>(n - sent, kSendPieceBytes);
        std::uint32_t leftMs = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (aborted_ || expired_) return false;
            // The piece's own bytes count: a big mail gets the time its size allows.
            const auto deadline = DeadlineLocked(piece);
            const auto now = SteadyClock::now();
            if (now >= deadline) {
                ExpireLocked(lock);
                return false;
            }
            leftMs = MsUntil(deadline, now);
        }
        // A server that does not read holds the send no longer than the time left.
        SetSendTimeout(leftMs);
        if (!TcpClient::Send(data + sent, static_cast<std::uint32_t>(piece))) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!expired_ && SteadyClock::now() >= DeadlineLocked()) ExpireLocked(lock);
            return false;
        }
        std::lock_guard<std::mutex> guard(mutex_);
        carried_ += piece;
        sent += piece;
    }
    return true;
}

bool TextInterface::Send(const char* format, ...) {
    char text[kMaxSendChars + 1];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) return false;
    const std::string line(text, std::min<std::size_t>(static_cast<std::size_t>(n), kMaxSendChars));
    TracerPrintf("<Mail>:Send:%s", ForLog(line).c_str());
    return SendBytes(line.data(), line.size());
}

bool TextInterface::SendMasked(const std::string& text, const char* shown) {
    TracerPrintf("<Mail>:Send:%s", shown);
    return SendBytes(text.data(), text.size());
}

bool TextInterface::SendQuiet(const std::string& text) {
    return SendBytes(text.data(), text.size());
}

bool TextInterface::WaitFor(const char* keyword, std::string* capture, std::size_t captureSize,
                            const char* prefix) {
    if (prefix != nullptr && prefix[0] != '\0' && !WaitFor(prefix)) return false;
    if (keyword == nullptr || keyword[0] == '\0') {
        Reset();
        return GetByte(timings_.byteTimeoutMs) >= 0;
    }
    const std::size_t length = std::strlen(keyword);
    if (length > kKeepBehind) return false;
    std::size_t matched = 0;
    while (matched < length) {
        const int c = GetByte(timings_.byteTimeoutMs);
        if (c < 0) return false;
        if (capture != nullptr) {
            if (capture->size() + 1 >= captureSize) return false;
            capture->push_back(static_cast<char>(c));
        }
        if (std::toupper(c) == std::toupper(static_cast<unsigned char>(keyword[matched]))) {
            ++matched;
            continue;
        }
        if (matched > 0) {
            // Read again the bytes after the first matched one: the keyword may begin there.
            const auto back = static_cast<std::uint32_t>(matched);
            if (!UngetByte(back)) return false;
            if (capture != nullptr) capture->resize(capture->size() - back);
            matched = 0;
        }
    }
    TracerPrintf("<Mail>:<<%s", keyword);
    if (capture != nullptr) {
        capture->resize(capture->size() - length);
        TracerPrintf("<Mail>:,%s", capture->c_str());
    }
    return true;
}

TextInterface::LineResult TextInterface::ReadLine(std::string& line, std::size_t maxChars) {
    return ReadLine(line, maxChars, timings_.byteTimeoutMs);
}

TextInterface::LineResult TextInterface::ReadLine(std::string& line, std::size_t maxChars,
                                                  std::uint32_t timeoutMs) {
    line.clear();
    // Every byte in the ring is taken under one lock, as GetByte would take them one by one.
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (!WaitForByteLocked(lock, timeoutMs)) return LineResult::kNoData;
        while (unread_ > 0) {
            const std::uint8_t c = TakeByteLocked();
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return LineResult::kLine;
            }
            if (line.size() > maxChars) return LineResult::kTooLong;  // room for the CR
            line.push_back(static_cast<char>(c));
        }
    }
}
