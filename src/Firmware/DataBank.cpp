/*
 * Routes parameter requests by the top two bits of the key: local keys go to the HD store, remote
 * keys become a message to 10007, and refused keys answer 0. Making it removes stale INI
 * replacement copies and creates HD; destroying it destroys HD.
 */
#include "Firmware/DataBank.h"

#include <vector>

#include "Firmware/HD.h"
#include "Firmware/MessageSink.h"
#include "Platform/FileSystem.h"
#include "RTOS/DebugPrint.h"
#include "Util/SiteGlobals.h"

namespace {

constexpr std::uint16_t kKindAplicacao = 3;
constexpr std::uint16_t kAplClear = 3;
constexpr std::uint16_t kAplRead = 4;
constexpr std::uint16_t kAplWrite = 5;
constexpr std::size_t kHeaderWords = 5;
constexpr std::size_t kMaxMessageWords = 0xFFFF;

// Keeps the top two bits: 0x4123 gives 0x4000 (local), 0x8001 gives 0x8000 (remote), 0xC010 gives
// 0xC000 (refused).
std::uint16_t Range(std::uint16_t key) {
    return key & DataBank::kRangeMask;
}

int SendRemote(std::uint16_t app, std::uint16_t key, std::uint16_t code, const std::uint16_t* data,
               std::uint16_t words) {
    // The message is the data words plus five more and must fit a 16-bit count, so 0xFFFB data
    // words (0x10000 in all) answer 0 and nothing is sent.
    if (std::size_t{words} + kHeaderWords > kMaxMessageWords) return 0;
    // Read and clear pass no data, giving [app, key, 0, 0, 0].
    std::vector<std::uint16_t> payload = {app, key, words, 0};
    if (data != nullptr) payload.insert(payload.end(), data, data + words);
    payload.push_back(0);  // the unused last word
    return MessageSink::Send(app, DataBank::kRemoteStore, kKindAplicacao, code, payload.data(),
                             static_cast<std::uint16_t>(payload.size()));
}

}  // namespace

DataBank::DataBank() {
    // A console killed while it replaced the INI file left the new file's temporary copy
    // behind; nothing ever reads it.
    const std::string ini = SiteGlobals::IniPath();
    // Done before HD is created, so the store starts without leftover copies.
    if (const int removed = platform::FileSystem::RemoveStaleReplacements(ini); removed > 0) {
        LogLine(LogLevel::Info, "HD: %d arquivo(s) temporário(s) de %s removido(s)", removed,
                ini.c_str());
    }
    HD::Instance();
}

DataBank::~DataBank() {
    HD::Destroy();
}

int DataBank::Read(std::uint16_t app, std::uint16_t key, std::uint16_t replyTo) {
    if (Range(key) == kRefusedRange) return 0;
    if (Range(key) == kLocalRange) return HD::Read(app, key, replyTo);
    // replyTo reaches only the local store; the remote message carries app and key.
    return SendRemote(app, key, kAplRead, nullptr, 0);
}

int DataBank::Clear(std::uint16_t app, std::uint16_t key, std::uint16_t replyTo) {
    if (Range(key) == kRefusedRange) return 0;
    if (Range(key) == kLocalRange) return HD::Clear(app, key, replyTo);
    return SendRemote(app, key, kAplClear, nullptr, 0);
}

int DataBank::Write(std::uint16_t app, std::uint16_t key, const std::uint16_t* data,
                    std::uint16_t words, std::uint16_t replyTo) {
    if (Range(key) == kRefusedRange) return 0;
    if (Range(key) == kLocalRange) return HD::Write(app, key, data, words, replyTo);
    return SendRemote(app, key, kAplWrite, data, words);
}
