#pragma once
// Hourly protocol trace files under the site's log directory:
// <log>/<kind>/<group>/<kind>_<group>_DDHH.log A trace is a task of its own: recording an event
// copies its bytes into a queue, and the task writes and flushes one entry at a time, so the
// recording thread never waits for the disk. The task sleeps while nothing is queued.
//
// Line layout (format 3), CR LF at the end:
//   #HH:MM:SS.mmm D content
// where D is the direction ('I', 'O', '<', '>', or '#' for text) and the content is the text for
// '#' and otherwise every byte as two upper-case hex digits and a blank.
//
// A file that exists and was last written in the current month is continued; an older one of
// the same name (the same day and hour a month or more ago) is replaced.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "RTOS/Task.h"
#include "Util/CByte.h"

class Trace final : public Task {
public:
    // Entry formats: which pieces of a line an entry writes.
    static constexpr std::uint32_t kPrefixOnly = 0;
    static constexpr std::uint32_t kContentOnly = 1;
    static constexpr std::uint32_t kContentAndEnd = 2;
    static constexpr std::uint32_t kWholeLine = 3;
    static constexpr std::size_t kMaxPrintf = 995;

    // Binary form: every new, empty hour file starts with the tag, little-endian.
    Trace(std::uint16_t tag, const char* group, const char* kind);
    // Text form: every new, empty hour file starts with the header line.
    Trace(const char* header, const char* group, const char* kind);
    ~Trace() override;

    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Dump(char direction, const std::uint8_t* bytes, std::size_t count,
              std::uint32_t format = kWholeLine);
    void DumpWords(char direction, const std::uint16_t* words, std::size_t count,
                   std::uint32_t format = kWholeLine);
    // Copies the current hour file into <directory>/Amostra.log; false when it cannot.
    bool SaveSample(std::string& samplePath);

    int OnQuantum() override;

    const std::string& Directory() const { return directory_; }
    // Path of the hour file for the given local time.
    std::string FileNameFor(const std::tm& local) const;
    // Waits until every queued entry has been written or dropped; false on time-out.
    bool WaitIdle(std::uint32_t timeoutMs);

private:
    struct Entry {
        char direction;
        CByte bytes;
        std::uint32_t format;
    };

    void Open(const char* group, const char* kind);
    void Queue(char direction, const std::uint8_t* bytes, std::size_t count, std::uint32_t format);
    void OpenHourFile(const std::tm& local);
    void Write(const Entry& entry);
    void CloseFile();

    std::FILE* file_ = nullptr;
    int fileKey_ = -1;  // year, day of year and hour of the open file
    std::string fileName_;
    std::string directory_;
    std::string prefix_;
    std::string header_;
    bool binary_ = false;
    std::uint16_t tag_ = 0;
    std::mutex fileMutex_;
    std::mutex queueMutex_;
    std::deque<std::unique_ptr<Entry>> queue_;
    std::atomic<std::uint32_t> pending_{0};
    std::atomic<bool> closing_{false};
};
