/*
 * Writes queued protocol events into hourly trace files from the trace's own task. Printf, Dump
 * and DumpWords copy their bytes into an Entry, push it on the queue under queueMutex_ and post
 * the wake semaphore; OnQuantum pops entries one by one and Write formats each into the file, with
 * OpenHourFile switching files when the local hour changes. fileMutex_ guards the file handle,
 * name and key, which Write, CloseFile and SaveSample share. pending_ counts entries queued but
 * not yet written, so that WaitIdle can wait for the queue to drain.
 */
#include "Util/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "Platform/FileSystem.h"
#include "RTOS/Clock.h"
#include "RTOS/DebugPrint.h"
#include "RTOS/KernelState.h"
#include "Util/FileUtil.h"
#include "Util/SiteGlobals.h"

namespace {

// Key unique to each local hour: tm_yday is always below 400, so year*400+yday differs for every
// day. For example, year 124, yday 10, hour 5 gives ((49600+10)*24)+5 = 1190645.
int HourKey(const std::tm& t) {
    return ((t.tm_year * 400) + t.tm_yday) * 24 + t.tm_hour;
}

}  // namespace

Trace::Trace(std::uint16_t tag, const char* group, const char* kind)
    : Task("Trace", -1, false, 512, 512), binary_(true), tag_(tag) {
    Open(group, kind);
}

Trace::Trace(const char* header, const char* group, const char* kind)
    : Task("Trace", -1, false, 512, 512), header_(header != nullptr ? header : "") {
    Open(group, kind);
}

void Trace::Open(const char* group, const char* kind) {
    const std::string safeKind = FileUtil::SafeComponent(kind != nullptr ? kind : "");
    const std::string safeGroup = FileUtil::SafeComponent(group != nullptr ? group : "");
    // prefix_ and directory_ must be set before the first hour file opens, because FileNameFor
    // builds the path from both.
    prefix_ = safeKind + "_" + safeGroup;
    {
        std::lock_guard<std::mutex> guard(fileMutex_);
        directory_ = SiteGlobals::LogDirectory() + safeKind + "/" + safeGroup;
        if (!platform::FileSystem::IsDirectory(directory_)) {
            platform::FileSystem::CreatePath(directory_);
        }
        // The first hour file, with its tag or header, is opened before Start, so the task's first
        // Write already finds an open file.
        const std::tm now = Clock::LocalTime(Clock::Now());
        OpenHourFile(now);
    }
    Start();
}

Trace::~Trace() {
    DebugPrintf("Trace deleting\n");
    // closing_ is set before Stop so that Queue rejects entries arriving while the task ends;
    // entries still queued afterwards are dropped by the final clear.
    closing_.store(true);
    Stop();
    CloseFile();
    DebugPrintf("Trace deleted\n");
    std::lock_guard<std::mutex> guard(queueMutex_);
    queue_.clear();
}

std::string Trace::FileNameFor(const std::tm& local) const {
    char name[32];
    // For example, day 7 at hour 9 gives "_0709.log". The same name comes back on the same day and
    // hour of every month, which is why the mode is chosen below.
    std::snprintf(name, sizeof(name), "_%02d%02d.log", local.tm_mday, local.tm_hour);
    return directory_ + "/" + prefix_ + name;
}

void Trace::CloseFile() {
    std::lock_guard<std::mutex> guard(fileMutex_);
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    fileKey_ = -1;
}

// Called with the file mutex held.
void Trace::OpenHourFile(const std::tm& local) {
    const int key = HourKey(local);
    // Same hour as the open file: keep writing to it. A different key closes the old file first.
    if (file_ != nullptr && key == fileKey_) return;
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    // The key is stored even when the open below fails; file_ stays null, so the next Write still
    // calls this again and retries.
    fileKey_ = key;
    fileName_ = FileNameFor(local);
    const char* mode = "wb";
    std::time_t written = 0;
    // Append only when the existing file was last modified in this year and month. A file from an
    // earlier month, or no file at all, gets "wb", which starts it empty.
    if (platform::FileSystem::ModifiedTime(fileName_, written)) {
        std::tm w{};
        localtime_r(&written, &w);
        if (w.tm_year == local.tm_year && w.tm_mon == local.tm_mon) mode = "ab";
    }
    file_ = platform::FileSystem::Open(fileName_, mode);
    if (file_ == nullptr) return;
    // Seeking to the end makes ftell return the size, so only an empty file gets the tag or
    // header. The tag goes low byte first: 0x1234 writes 0x34 then 0x12.
    std::fseek(file_, 0, SEEK_END);
    if (std::ftell(file_) == 0) {
        if (binary_) {
            const std::uint8_t tag[2] = {static_cast<std::uint8_t>(tag_ & 0xFF),
                                         static_cast<std::uint8_t>(tag_ >> 8)};
            std::fwrite(tag, 1, 2, file_);
        } else {
            std::fputs(header_.c_str(), file_);
            std::fputs("\r\n", file_);
        }
        std::fflush(file_);
    }
}

void Trace::Queue(char direction, const std::uint8_t* bytes, std::size_t count,
                  std::uint32_t format) {
    // Entries offered after closing or a stop request are dropped and never counted in pending_.
    if (closing_.load() || StopRequested()) return;
    auto entry = std::make_unique<Entry>();
    entry->direction = direction;
    entry->format = format;
    if (bytes != nullptr && count != 0) {
        // The bytes are copied into the entry, so the caller may reuse its buffer as soon as this
        // returns.
        entry->bytes.Set(bytes, 0, static_cast<std::uint32_t>(count));
    }
    // pending_ rises before the push, so WaitIdle cannot see zero while an entry sits in the
    // queue.
    pending_.fetch_add(1);
    {
        std::lock_guard<std::mutex> guard(queueMutex_);
        queue_.push_back(std::move(entry));
    }
    // The wake semaphore counts to 1: posts while the task writes make it drain once more.
    WakeSemaphore().Post(1);
}

void Trace::Printf(const char* format, ...) {
    char text[kMaxPrintf + 1];
    va_list args;
    va_start(args, format);
    // Text longer than kMaxPrintf characters is cut there; only the cut length is queued.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    Queue('#', reinterpret_cast<const std::uint8_t*>(text), std::char_traits<char>::length(text),
          kWholeLine);
}

void Trace::Dump(char direction, const std::uint8_t* bytes, std::size_t count,
                 std::uint32_t format) {
    Queue(direction, bytes, count, format);
}

void Trace::DumpWords(char direction, const std::uint16_t* words, std::size_t count,
                      std::uint32_t format) {
    // The words go out in memory order, count*2 bytes, so the hex digits follow the host's byte
    // order.
    Queue(direction, reinterpret_cast<const std::uint8_t*>(words), count * 2, format);
}

int Trace::OnQuantum() {
    // Drain everything queued, then sleep until an entry (or the stop) posts the wake semaphore.
    for (;;) {
        std::unique_ptr<Entry> entry;
        {
            std::lock_guard<std::mutex> guard(queueMutex_);
            // The entry is popped under the queue lock but written outside it, so Queue never
            // waits for disk I/O.
            if (queue_.empty()) break;
            entry = std::move(queue_.front());
            queue_.pop_front();
        }
        Write(*entry);
        pending_.fetch_sub(1);
        // On a stop the remaining entries stay queued; the destructor clears them.
        if (StopRequested()) break;
    }
    return kForever;
}

void Trace::Write(const Entry& entry) {
    // While the kernel is not running, entries are discarded here but still counted off pending_
    // by OnQuantum.
    if (!KernelState::IsRunning()) return;
    const auto now = Clock::NowPrecise();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    const auto ms = static_cast<unsigned>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    std::tm local{};
    localtime_r(&secs, &local);

    std::lock_guard<std::mutex> guard(fileMutex_);
    // The time is taken when the entry is written, not when it was queued. An entry queued just
    // before an hour boundary therefore lands in the new hour's file.
    OpenHourFile(local);
    if (file_ == nullptr) return;
    // kPrefixOnly writes only the stamp and direction, and kContentAndEnd writes the content and
    // CR LF, so the two together make one line. For example, Dump('O', {0x01, 0xAB}, 2) with
    // kWholeLine writes "#HH:MM:SS.mmm O 01 AB " followed by CR LF.
    if (entry.format == kPrefixOnly || entry.format == kWholeLine) {
        std::fprintf(file_, "#%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
        std::fprintf(file_, ".%03u ", ms);
        std::fprintf(file_, "%c ", entry.direction);
    }
    if (entry.direction == '#') {
        std::fwrite(entry.bytes.Data(), 1, entry.bytes.Size(), file_);
    } else {
        for (std::uint32_t i = 0; i < entry.bytes.Size(); ++i) {
            std::fprintf(file_, "%02X ", entry.bytes.Data()[i]);
        }
    }
    if (entry.format == kContentAndEnd || entry.format == kWholeLine) std::fputs("\r\n", file_);
    std::fflush(file_);
}

bool Trace::SaveSample(std::string& samplePath) {
    std::lock_guard<std::mutex> guard(fileMutex_);
    if (file_ == nullptr) return false;
    // Flushing first makes the copy hold everything written so far. Holding fileMutex_ keeps Write
    // from appending while the copy runs.
    std::fflush(file_);
    std::FILE* in = platform::FileSystem::Open(fileName_, "rb");
    if (in == nullptr) return false;
    const std::string path = directory_ + "/Amostra.log";
    std::FILE* out = platform::FileSystem::Open(path, "wb");
    if (out == nullptr) {
        std::fclose(in);
        return false;
    }
    char buf[4096];
    std::size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof(buf), in)) > 0) {
        if (std::fwrite(buf, 1, n, out) != n) ok = false;
    }
    std::fclose(in);
    if (std::fclose(out) != 0) ok = false;
    // Any short write or a failed close makes the result false and leaves samplePath unchanged.
    if (ok) samplePath = path;
    return ok;
}

bool Trace::WaitIdle(std::uint32_t timeoutMs) {
    const std::uint32_t start = Clock::Tick();
    // Polls every 5 ms until the task has written or discarded every counted entry.
    while (pending_.load() != 0) {
        if (Clock::Expired(start, timeoutMs)) return false;
        Task::Sleep(5);
    }
    return true;
}
