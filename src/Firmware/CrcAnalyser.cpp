/*
 * Computes CRCs byte by byte from lookup tables, one per preset. The constructor maps the preset
 * number to a parameter set, fixes the width mask and points at that preset's shared table. Reset
 * loads the initial register, and Update folds each byte through the table in the direction the
 * input reflection asks for. Value applies the output reflection and the final xor.
 */
#include "Firmware/CrcAnalyser.h"

namespace {

struct Preset {
    int width;
    std::uint32_t polynomial;
    bool reflectIn;
    bool reflectOut;
    std::uint32_t init;
    std::uint32_t xorOut;
};

constexpr Preset kPresets[] = {
    {16, 0xA001, false, false, 0xFFFF, 0}, {32, 0x04C11DB7, true, true, 0xFFFFFFFF, 0xFFFFFFFF},
    {16, 0x1021, false, false, 0xFFFF, 0}, {16, 0x1021, true, true, 0xFFFF, 0xFFFF},
    {16, 0x8408, true, true, 0, 0},
};
constexpr Preset kOtherPreset = {16, 0x1021, true, false, 0xFFFF, 0xFFFF};
// Five presets, so indexes 0 to 4 name them and index 5 stands for the fallback.
constexpr int kPresetCount = static_cast<int>(sizeof(kPresets) / sizeof(Preset));

const Preset& PresetOf(int index) {
    // Any index from 5 up gives the fallback; the constructor maps negative numbers to 5 before
    // they get here.
    return index < kPresetCount ? kPresets[index] : kOtherPreset;
}

}  // namespace

CrcAnalyser::CrcAnalyser(int preset) {
    // The presets, then the one every other number stands for.
    const int index = (preset >= 0 && preset < kPresetCount) ? preset : kPresetCount;
    const Preset& p = PresetOf(index);
    width_ = p.width;
    reflectIn_ = p.reflectIn;
    reflectOut_ = p.reflectOut;
    init_ = p.init;
    xorOut_ = p.xorOut;
    // 1u << 32 is undefined, so a 32-bit width takes its mask directly; width 16 gives (1 << 16) -
    // 1 = 0xFFFF.
    mask_ = width_ == 32 ? 0xFFFFFFFFu : ((1u << width_) - 1);
    table_ = &TableOf(index);
    Reset();
}

// Mirrors the low `bits` bits and drops the rest: Reflect(0x01, 8) is 0x80, and Reflect(0x0003,
// 16) is 0xC000.
std::uint32_t CrcAnalyser::Reflect(std::uint32_t value, int bits) {
    std::uint32_t out = 0;
    for (int i = 0; i < bits; ++i) {
        if ((value & (1u << i)) != 0) out |= 1u << (bits - 1 - i);
    }
    return out;
}

CrcAnalyser::Table CrcAnalyser::BuildTable(int width, std::uint32_t polynomial, bool reflectIn) {
    const std::uint32_t topBit = 1u << (width - 1);
    const std::uint32_t mask = width == 32 ? 0xFFFFFFFFu : ((1u << width) - 1);
    Table table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        // For reflected input the byte is mirrored going in and the result mirrored across the
        // width coming out, which gives the table of the reflected algorithm.
        std::uint32_t r = reflectIn ? Reflect(i, 8) : i;
        r <<= width - 8;
        for (int bit = 0; bit < 8; ++bit) {
            const bool top = (r & topBit) != 0;
            r <<= 1;
            if (top) r ^= polynomial;
        }
        if (reflectIn) r = Reflect(r, width);
        // For width 16 the shifts can carry past bit 15; the mask trims that overflow off.
        table[i] = r & mask;
    }
    return table;
}

const CrcAnalyser::Table& CrcAnalyser::TableOf(int presetIndex) {
    // Built once, on first use, by whichever thread comes first; read-only afterwards.
    static const std::array<Table, kPresetCount + 1> tables = [] {
        std::array<Table, kPresetCount + 1> all{};
        for (int i = 0; i <= kPresetCount; ++i) {
            const Preset& p = PresetOf(i);
            all[i] = BuildTable(p.width, p.polynomial, p.reflectIn);
        }
        return all;
    }();
    return tables[presetIndex];
}

void CrcAnalyser::Reset() {
    // When the input is reflected the register is kept mirrored, so init is mirrored too; 0xFFFF
    // stays 0xFFFF.
    register_ = reflectIn_ ? Reflect(init_, width_) : init_;
}

std::uint32_t CrcAnalyser::Update(std::uint8_t byte) {
    if (reflectIn_) {
        // Reflected form: the register's low byte meets the input byte and the register moves
        // right.
        register_ = (register_ >> 8) ^ (*table_)[(register_ & 0xFF) ^ byte];
    } else {
        // Normal form: the top byte of the width meets the input byte and the register moves left,
        // the overflow cut by the mask below.
        register_ = (register_ << 8) ^ (*table_)[((register_ >> (width_ - 8)) & 0xFF) ^ byte];
    }
    register_ &= mask_;
    return Value();
}

std::uint32_t CrcAnalyser::Update(const std::uint8_t* bytes, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i)
        Update(bytes[i]);
    return Value();
}

std::uint32_t CrcAnalyser::Value() const {
    std::uint32_t v = register_;
    // Mirrored only when the two reflections differ, as in the fallback preset (input reflected,
    // output not).
    if (reflectOut_ != reflectIn_) v = Reflect(v, width_);
    return (v ^ xorOut_) & mask_;
}
