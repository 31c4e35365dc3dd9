#pragma once
// The decoding frame of one constructed value. After the identifier, Begin reads the length and
// keeps every read inside the value's contents; the caller decodes elements while AtEnd is false,
// peeking at identifiers to choose among optional or alternative ones.
//
//     BER_SequenceReader reader;
//     reader.Begin(buffer);
//     while (!reader.AtEnd()) { ... }
//
// When the reader goes out of scope (or End is called) the cursor moves past whatever the caller
// left unread of the value, so the next read starts at the value's next sibling. A reader must
// not outlive its buffer, and readers over one buffer end in the reverse order of their Begin.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"

class BER_SequenceReader {
public:
    // The length until Begin runs.
    static constexpr std::uint32_t kNoLength = 65535;

    BER_SequenceReader() = default;
    ~BER_SequenceReader();
    BER_SequenceReader(const BER_SequenceReader&) = delete;
    BER_SequenceReader& operator=(const BER_SequenceReader&) = delete;

    // Reads the length octets at the cursor and enters the contents.
    void Begin(BER_Buffer& buffer);
    bool AtEnd() const;
    // Moves the cursor to the end of the contents and leaves them; nothing when not begun.
    void End();

    std::uint32_t Length() const { return length_; }
    // Offset of the first contents octet.
    std::uint32_t Start() const { return start_; }

private:
    std::uint32_t length_ = kNoLength;
    BER_Buffer* buffer_ = nullptr;
    std::uint32_t start_ = 0;
    std::uint32_t outerLimit_ = 0;
};
