#pragma once
// The exchange's devices as its CTI application lists them (FRM_CTI_DEVICES_EXISTENTES_RSP),
// kept sorted by name so that a client's device name is found by binary search.
//
// One entry of the answer, 16 words (32 bytes):
//   0  u16 device number   2  u16 (not used)   4  u16 (not used)
//   6  char[26] name, NUL-terminated; at most 24 characters are kept
// The first entry of a name wins; later entries with the same name are skipped.
//
// Loaded and cleared on the CSTA router's thread and searched from the clients' threads: the
// three exclude one another.

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "Aplicativos/Cti/CtiDevice.h"

class CtiPabxDevicesList {
public:
    static constexpr std::uint16_t kEntryWords = 16;
    static constexpr std::uint32_t kNameOffset = 6;
    static constexpr std::uint32_t kNameBytes = 26;
    static constexpr std::uint32_t kMaxDevices = 65535;

    // Replaces the whole list with the entries of an answer; fewer than 16 words leave it empty.
    void Load(const std::uint16_t* data, std::uint32_t words);
    void Clear();
    // The device with that name, or none; a null name finds none.
    std::optional<CtiDevice> Find(const char* name) const;
    std::uint16_t Count() const;
    // A copy of the records, in name order.
    std::vector<CtiDevice> Devices() const;

    // Byte-wise comparison of the names up to the first NUL (<0, 0, >0); a missing record
    // prints "CtiDevice device Error" and compares equal.
    static int Compare(const CtiDevice* a, const CtiDevice* b);

private:
    mutable std::mutex mutex_;
    std::vector<CtiDevice> devices_;  // sorted by name, one record per name
};
