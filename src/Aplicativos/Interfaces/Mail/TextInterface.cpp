#include "Aplicativos/Interfaces/Mail/TextInterface.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "RTOS/DebugPrint.h"

namespace {

// The log shows a sent line without its line end.
std::string ForLog(const std::string& text) {
    std::string shown = text;
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r'))
        shown.pop_back();
    return shown;
}

std::atomic<std::uint32_t> g_byteTimeoutMs{TextInterface::kByteTimeoutMs};

}  // namespace

void TextInterface::SetByteTimeoutMs(std::uint32_t ms) {
    g_byteTimeoutMs.store(ms);
}

std::uint32_t TextInterface::ByteTimeoutMs() {
    return g_byteTimeoutMs.load();
}

TextInterface::TextInterface(const char* host, std::uint16_t port) : TcpClient(host, port) {}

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

bool TextInterface::WaitConnected(std::uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    dataReady_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [this] { return attempted_ || ended_ || aborted_; });
    return !aborted_ && IsConnected();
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
            --count;
        }
        lock.unlock();
        // The reader waits only on an empty ring.
        if (wasEmpty) dataReady_.notify_all();
    }
}

bool TextInterface::WaitForByteLocked(std::unique_lock<std::mutex>& lock, std::uint32_t timeoutMs) {
    const bool ready = dataReady_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                           [this] { return aborted_ || unread_ > 0 || ended_; });
    if (aborted_) return false;
    if (unread_ == 0) {
        if (!ready) ResetLocked();
        return false;
    }
    return true;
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

bool TextInterface::Send(const char* format, ...) {
    char text[kMaxSendChars + 1];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) return false;
    const std::string line(text, std::min<std::size_t>(static_cast<std::size_t>(n), kMaxSendChars));
    TracerPrintf("<Mail>:Send:%s", ForLog(line).c_str());
    return TcpClient::Send(line.data(), static_cast<std::uint32_t>(line.size()));
}

bool TextInterface::SendMasked(const std::string& text, const char* shown) {
    TracerPrintf("<Mail>:Send:%s", shown);
    return TcpClient::Send(text.data(), static_cast<std::uint32_t>(text.size()));
}

bool TextInterface::SendQuiet(const std::string& text) {
    return TcpClient::Send(text.data(), static_cast<std::uint32_t>(text.size()));
}

bool TextInterface::WaitFor(const char* keyword, std::string* capture, std::size_t captureSize,
                            const char* prefix) {
    if (prefix != nullptr && prefix[0] != '\0' && !WaitFor(prefix)) return false;
    if (keyword == nullptr || keyword[0] == '\0') {
        Reset();
        return GetByte(ByteTimeoutMs()) >= 0;
    }
    const std::size_t length = std::strlen(keyword);
    if (length > kKeepBehind) return false;
    std::size_t matched = 0;
    while (matched < length) {
        const int c = GetByte(ByteTimeoutMs());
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
