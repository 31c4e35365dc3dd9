#pragma once
// The peers in good standing of one guard: each key (an address, or an address and a user) with
// the time of its last success, on the owner's clock. A key whose success is older than
// `trustSeconds` is no longer in good standing; at most `maxKeys` are kept, the oldest success
// giving way to a newcomer.
//
// The table survives a restart when it is given a file (Keep): a text of one line a key,
//     <seconds since 1970-01-01 UTC of the last success> SP <key> LF
// written whole (a temporary file renamed over the old one), so no reader and no crash sees
// half a table. The times are the wall clock's in the file and the owner's in memory: the
// difference of the two clocks is taken when the file is read or written. A line that does not
// parse, a key longer than kMaxKeyBytes and a success older than the trust are skipped on reading.
//
// Not thread-safe: the owner (LoginGuard) holds its lock around every call but the write of the
// file's text (Write), which it makes outside it.

#include <cstddef>
#include <map>
#include <string>

class GoodStanding {
public:
    static constexpr std::size_t kMaxKeyBytes = 200;
    // A success of a key already kept is written to the file again only after this long (the
    // trust lasts far longer), so a manager that polls does not rewrite the file each time.
    static constexpr double kWriteAgainSeconds = 600.0;
    static constexpr const char* kDirectory = "Conhecidos/";

    GoodStanding(std::size_t maxKeys, double trustSeconds);

    void SetLimits(std::size_t maxKeys, double trustSeconds);
    // Whether the key had a success within the trust.
    bool Has(const std::string& key, double now) const;
    // Records a success; true when the file (if any) should be written now.
    bool Add(const std::string& key, double now);
    std::size_t Count() const { return keys_.size(); }

    // Keeps the table in `path` from now on: reads what the file holds (a missing file is an
    // empty table). `now` is the owner's clock. False when the file exists and cannot be read.
    bool Keep(const std::string& path, double now);
    const std::string& Path() const { return path_; }
    // The file's text of the table now.
    std::string Text(double now) const;
    // Writes `text` whole to `path` (its directory made if need be); false when it could not.
    static bool Write(const std::string& path, const std::string& text);

    // Seconds since 1970 of the wall clock.
    static double WallNow();

private:
    void MakeRoom();

    std::size_t maxKeys_;
    double trustSeconds_;
    std::string path_;
    struct Entry {
        double last = 0.0;     // the last success
        double written = 0.0;  // the success the file holds
    };
    std::map<std::string, Entry> keys_;
};
