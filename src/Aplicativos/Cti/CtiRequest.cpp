/*
 * Writes little-endian integers and fixed-size texts into the zeroed byte array at given offsets,
 * dropping any byte that would fall past the end, and packs the finished bytes into words for
 * sending.
 */
#include "Aplicativos/Cti/CtiRequest.h"

#include "Aplicativos/Cti/CtiBytes.h"
#include "RTOS/StringX.h"

void CtiRequest::PutByte(std::uint32_t offset, std::uint8_t value) {
    if (offset < bytes_.size()) bytes_[offset] = value;
}

void CtiRequest::PutU16(std::uint32_t offset, std::uint16_t value) {
    // Low byte first; at the last offset of the array only the low byte lands and PutByte drops
    // the high one.
    PutByte(offset, static_cast<std::uint8_t>(value & 0xFF));
    PutByte(offset + 1, static_cast<std::uint8_t>(value >> 8));
}

void CtiRequest::PutU32(std::uint32_t offset, std::uint32_t value) {
    PutU16(offset, static_cast<std::uint16_t>(value & 0xFFFF));
    PutU16(offset + 2, static_cast<std::uint16_t>(value >> 16));
}

void CtiRequest::PutText(std::uint32_t offset, std::uint32_t size, const char* text) {
    // A field that does not fit whole is not written at all, so a partly written text never
    // appears.
    if (text == nullptr || size == 0 || offset >= bytes_.size() || bytes_.size() - offset < size)
        return;
    // The field is built zeroed and copied whole, so every byte after the copied text is
    // overwritten with zero.
    std::vector<char> field(size, '\0');
    StringX::Copy(field.data(), text, size);
    for (std::uint32_t i = 0; i < size; ++i)
        bytes_[offset + i] = static_cast<std::uint8_t>(field[i]);
}

std::vector<std::uint16_t> CtiRequest::ToWords() const {
    return CtiBytes::ToWords(bytes_.data(), static_cast<std::uint32_t>(bytes_.size()));
}
