/*
 * Converts one field of a block's 16-bit words to and from an SNMP value. Read checks that a
 * leaf's field lies within the data and yields an integer or a text; Write checks the field
 * against the block vector and the value against the object, then stores it. Both use the same
 * bounds test and the same byte order for text.
 */
#include "Aplicativos/Interfaces/Snmp/MibField.h"

#include <string>

namespace {

// Testing size first and then subtracting avoids the unsigned overflow of offset + size; with
// words 10 and size 2, offset 8 fits and offset 9 does not.
bool Fits(std::uint32_t offset, std::uint32_t size, std::uint32_t words) {
    return size <= words && offset <= words - size;
}

// Even byte indexes take the low byte: i = 3 is the high byte of word 1.
char TextByte(const std::uint16_t* field, std::uint32_t i) {
    const std::uint16_t w = field[i / 2];
    return static_cast<char>((i % 2) == 0 ? (w & 0xFF) : (w >> 8));
}

}  // namespace

MibField::Result MibField::Read(const MibObject& object, const std::uint16_t* block,
                                std::uint32_t words, std::uint32_t offset, std::uint32_t maxChars,
                                SnmpObjectSyntax& out) {
    if (!object.IsLeaf()) return Result::kBadValue;
    const std::uint32_t size = object.value.size;
    if (!Fits(offset, size, words)) return Result::kBeyondData;
    const std::uint16_t* field = block + offset;
    if (object.syntax == MibObject::kInteger) {
        // A one-word field is passed as its unsigned value, so 0xFFFF reads as 65535.
        if (size == 1) {
            out.SetInteger(field[0]);
        } else if (size == 2) {
            // Words 0x0001 and 0x8000 give 0x80000001, which reads as a negative INTEGER.
            const std::uint32_t v =
                static_cast<std::uint32_t>(field[0]) | (static_cast<std::uint32_t>(field[1]) << 16);
            out.SetInteger(static_cast<std::int32_t>(v));
        } else {
            return Result::kBadValue;
        }
        return Result::kOk;
    }
    std::string text;
    const std::uint32_t bytes = size * 2;
    // The text ends at the first NUL, after all 2 x size bytes, or at maxChars, whichever comes
    // first.
    for (std::uint32_t i = 0; i < bytes && text.size() < maxChars; ++i) {
        const char c = TextByte(field, i);
        if (c == '\0') break;
        text += c;
    }
    out.SetString(text.c_str());
    return Result::kOk;
}

MibField::Result MibField::Write(const MibObject& object, std::vector<std::uint16_t>& block,
                                 std::uint32_t offset, const SnmpObjectSyntax& value) {
    if (!object.IsLeaf() || !value.HasText()) return Result::kBadValue;
    const std::uint32_t size = object.value.size;
    if (!Fits(offset, size, static_cast<std::uint32_t>(block.size()))) return Result::kBadValue;
    std::uint16_t* field = block.data() + offset;
    if (object.syntax == MibObject::kInteger) {
        std::int32_t v = 0;
        if (!value.GetInteger(v) || !object.Accepts(v)) return Result::kBadValue;
        // Negative values are stored in two's complement; a one-word field keeps only the low 16
        // bits, so -1 stores 0xFFFF.
        const auto u = static_cast<std::uint32_t>(v);
        if (size == 1) {
            field[0] = static_cast<std::uint16_t>(u);
        } else if (size == 2) {
            field[0] = static_cast<std::uint16_t>(u & 0xFFFF);
            field[1] = static_cast<std::uint16_t>(u >> 16);
        } else {
            return Result::kBadValue;
        }
        return Result::kOk;
    }
    const std::string& text = value.Octets();
    // The text and its NUL must fit the field's bytes.
    if (text.size() > size || text.size() + 1 > size * 2) return Result::kTooBig;
    // Every word is written, so bytes past the text are zeroed and no earlier characters remain.
    for (std::uint32_t w = 0; w < size; ++w) {
        const std::uint32_t i = w * 2;
        const auto low = static_cast<std::uint8_t>(i < text.size() ? text[i] : 0);
        const auto high = static_cast<std::uint8_t>(i + 1 < text.size() ? text[i + 1] : 0);
        field[w] = static_cast<std::uint16_t>(low | (high << 8));
    }
    return Result::kOk;
}
