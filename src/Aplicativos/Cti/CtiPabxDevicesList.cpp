/*
 * Keeps the exchange's devices sorted by name with duplicate names dropped, so lookups are binary
 * searches. Load builds the new list without the lock and swaps it in under the mutex. Readers
 * therefore see either the old list or the new one whole. Find, Count and Devices copy their
 * results out under that same lock.
 */
#include "Aplicativos/Cti/CtiPabxDevicesList.h"

#include <algorithm>
#include <cstring>

#include "Aplicativos/Cti/CtiBytes.h"
#include "RTOS/DebugPrint.h"

namespace {

bool NameLess(const CtiDevice& a, const CtiDevice& b) {
    return std::strcmp(a.name, b.name) < 0;
}

}  // namespace

int CtiPabxDevicesList::Compare(const CtiDevice* a, const CtiDevice* b) {
    if (a == nullptr || b == nullptr) {
        DebugPrintf("CtiDevice device Error\n");
        return 0;
    }
    return std::strcmp(a->name, b->name);
}

void CtiPabxDevicesList::Load(const std::uint16_t* data, std::uint32_t words) {
    std::vector<CtiDevice> loaded;
    if (data != nullptr && words >= kEntryWords) {
        const std::uint32_t entries = words / kEntryWords;
        // Capped at kMaxDevices because no more than that are ever kept.
        loaded.reserve(entries < kMaxDevices ? entries : kMaxDevices);
        for (std::uint32_t e = 0; e < entries; ++e) {
            const std::uint16_t* entry = data + e * kEntryWords;
            // The extra byte stays NUL, so a full name field is still terminated.
            char name[kNameBytes + 1] = {};
            for (std::uint32_t i = 0; i < kNameBytes; ++i)
                name[i] = static_cast<char>(CtiBytes::ByteAt(entry, kEntryWords, kNameOffset + i));
            CtiDevice device(CtiBytes::U16At(entry, kEntryWords, 0), name);
            auto at = std::lower_bound(loaded.begin(), loaded.end(), device, NameLess);
            // An entry whose name is already loaded is skipped, so the first one wins.
            if (at != loaded.end() && std::strcmp(at->name, device.name) == 0) continue;
            // Once the list is full, later entries are skipped even if they would sort first.
            if (loaded.size() >= kMaxDevices) continue;
            loaded.insert(at, device);
        }
    }
    std::lock_guard<std::mutex> guard(mutex_);
    devices_.swap(loaded);
}

void CtiPabxDevicesList::Clear() {
    std::vector<CtiDevice> empty;
    std::lock_guard<std::mutex> guard(mutex_);
    devices_.swap(empty);
}

std::optional<CtiDevice> CtiPabxDevicesList::Find(const char* name) const {
    if (name == nullptr) return std::nullopt;
    // The key passes through the same 24-character cut as the stored names, so long names still
    // match.
    CtiDevice key(CtiDevice::kEmpty, name);
    std::lock_guard<std::mutex> guard(mutex_);
    auto at = std::lower_bound(devices_.begin(), devices_.end(), key, NameLess);
    if (at == devices_.end() || std::strcmp(at->name, key.name) != 0) return std::nullopt;
    return *at;
}

std::uint16_t CtiPabxDevicesList::Count() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<std::uint16_t>(devices_.size());
}

std::vector<CtiDevice> CtiPabxDevicesList::Devices() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return devices_;
}
