// Writes one parameter block through the store, the way an application's write reaches it:
//   store_writer <site directory> <application id> <key, hex> [<word, hex> ...]
// Exits 0 once the store has answered that the block is saved, 1 otherwise.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "Firmware/DataBank.h"
#include "Firmware/MessageSink.h"
#include "Util/SiteGlobals.h"

namespace {

constexpr std::uint16_t kReplyTo = 10999;
constexpr std::uint16_t kWriteAnswer = 0x8005;

std::mutex g_mutex;
std::condition_variable g_cv;
int g_status = -1;

int Capture(std::uint16_t, std::uint16_t destination, std::uint16_t, std::uint16_t code,
            const std::uint16_t* data, std::uint16_t words) {
    if (destination != kReplyTo || code != kWriteAnswer || words < 1) return 1;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_status = data[0];
    }
    g_cv.notify_all();
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <dir> <app> <key> [words...]\n", argv[0]);
        return 2;
    }
    SiteGlobals::Set(1, 0, argv[1]);
    const auto app = static_cast<std::uint16_t>(std::strtoul(argv[2], nullptr, 10));
    const auto key = static_cast<std::uint16_t>(std::strtoul(argv[3], nullptr, 16));
    std::vector<std::uint16_t> words;
    for (int i = 4; i < argc; ++i)
        words.push_back(static_cast<std::uint16_t>(std::strtoul(argv[i], nullptr, 16)));
    MessageSink::Install(&Capture);
    DataBank bank;
    DataBank::Write(app, key, words.data(), static_cast<std::uint16_t>(words.size()), kReplyTo);
    std::unique_lock<std::mutex> lock(g_mutex);
    g_cv.wait_for(lock, std::chrono::seconds(30), [] { return g_status >= 0; });
    return g_status == 1 ? 0 : 1;
}
