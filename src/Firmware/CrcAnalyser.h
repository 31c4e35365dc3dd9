#pragma once
// Table-driven CRC engine with a few fixed parameter sets (presets):
//
//   preset | width | polynomial | reflect in | reflect out | init       | xor out
//   -------+-------+------------+------------+-------------+------------+-----------
//   0      | 16    | 0xA001     | no         | no          | 0xFFFF     | 0
//   1      | 32    | 0x04C11DB7 | yes        | yes         | 0xFFFFFFFF | 0xFFFFFFFF  (CRC-32)
//   2      | 16    | 0x1021     | no         | no          | 0xFFFF     | 0   (CCITT-FALSE)
//   3      | 16    | 0x1021     | yes        | yes         | 0xFFFF     | 0xFFFF 
//   4      | 16    | 0x8408     | yes        | yes         | 0          | 0
//   other  | 16    | 0x1021     | yes        | no          | 0xFFFF     | 0xFFFF
//
// The link framers use preset 2: "123456789" gives 0x29B1, and running the CRC on over the two
// CRC bytes (high byte first) gives 0.
//
// Each preset's table is built once per process, on first use, and shared read-only by every
// analyser of that preset, so making an analyser per frame costs no more than a register reset.

#include <array>
#include <cstdint>

class CrcAnalyser {
public:
    static constexpr int kPresetLink = 2;

    explicit CrcAnalyser(int preset = kPresetLink);

    // Register := init (bit-reversed over the width when the input is reflected).
    void Reset();
    // Advances the register by one byte and answers the CRC of everything fed since Reset.
    std::uint32_t Update(std::uint8_t byte);
    // Feeds n bytes; answers the CRC.
    std::uint32_t Update(const std::uint8_t* bytes, std::uint32_t n);
    // The CRC of everything fed since Reset.
    std::uint32_t Value() const;

    int Width() const { return width_; }

    using Table = std::array<std::uint32_t, 256>;
    // The table this analyser runs on: one per preset, shared by all its analysers.
    const Table& GetTable() const { return *table_; }

private:
    static std::uint32_t Reflect(std::uint32_t value, int bits);
    static Table BuildTable(int width, std::uint32_t polynomial, bool reflectIn);
    static const Table& TableOf(int presetIndex);

    const Table* table_ = nullptr;
    int width_ = 16;
    bool reflectIn_ = false;
    bool reflectOut_ = false;
    std::uint32_t init_ = 0;
    std::uint32_t xorOut_ = 0;
    std::uint32_t mask_ = 0;
    std::uint32_t register_ = 0;
};
