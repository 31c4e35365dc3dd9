// Feeds arbitrary bytes to the BER decoders. The first byte picks the decoder, the rest is the
// received data. A decoder may only succeed or throw BER_Error / CstaRejectProblem; a value it
// takes must encode again and decode back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Aplicativos/Interfaces/Csta/Ber/BER_BitString.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Boolean.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Enumerated.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_FlagString.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_IA5String.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Integer.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_ObjectIdentifier.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_OctetString.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_String.h"
#include "Aplicativos/Interfaces/Csta/Ber/CstaRejectProblem.h"
#include "Aplicativos/Interfaces/Csta/Ber/DeviceID.h"
#include "Aplicativos/Interfaces/Csta/Ber/SampleEvent.h"

namespace {

// Walks a stream of elements, whatever their tags, until the buffer is at its end. For a
// constructed element it opens a sequence reader on the buffer and recurses into the same buffer.
// For a primitive element it reads the length and skips the contents. Nesting depth follows the
// input.
void Walk(BER_Buffer& b) {
    while (!b.AtEnd()) {
        BER_Tag tag;
        // Peeking before decoding runs the peek path over the same octets that the decode then
        // consumes.
        BER_PeekTag(tag, b);
        BER_DecodeTag(tag, b);
        if (tag.constructed) {
            BER_SequenceReader reader;
            reader.Begin(b);
            Walk(b);
        } else {
            std::uint32_t n;
            BER_DecodeLength(n, b);
            // n is whatever the input claims, so Skip has to throw on a length past the remaining
            // octets rather than move past them.
            b.Skip(n);
        }
    }
}

// Encodes v into a fresh buffer, then decodes those octets in a second buffer. It aborts if the
// value differs or if any octet is left over after the decode.
void CheckIntegerRoundTrip(std::int32_t v) {
    BER_Buffer out;
    BER_EncodeInteger(out, v);
    BER_Buffer in(out.Data(), out.Size());
    std::int32_t back = 0;
    BER_DecodeInteger(back, in);
    if (back != v || !in.AtEnd()) std::abort();
}

// The same round trip for object identifiers, with the two values compared by their Text()
// strings.
void CheckOidRoundTrip(const BER_ObjectIdentifier& o) {
    BER_Buffer out;
    Encode(out, o);
    BER_Buffer in(out.Data(), out.Size());
    BER_ObjectIdentifier back;
    Decode(back, in);
    if (std::strcmp(back.Text(), o.Text()) != 0 || !in.AtEnd()) std::abort();
}

void DecodeWith(std::uint8_t selector, BER_Buffer& b) {
    // The remainders 0 to 12 pick their own cases and 13 falls to the null decoder. For example,
    // selector 255 gives 255 % 14 = 3, the OID case, and selector 27 gives 13, BER_DecodeNull.
    switch (selector % 14) {
        case 0:
            Walk(b);
            break;
        case 1: {
            std::int32_t v;
            BER_DecodeInteger(v, b);
            CheckIntegerRoundTrip(v);
            break;
        }
        case 2: {
            std::uint32_t v;
            BER_DecodeUnsigned(v, b);
            break;
        }
        case 3: {
            BER_ObjectIdentifier o;
            Decode(o, b);
            CheckOidRoundTrip(o);
            break;
        }
        case 4: {
            BER_BitString s;
            Decode(s, b);
            // A decoded bit string may not claim more bytes than it holds, and its unused-bit
            // count must fit the last octet, at most 7.
            if (s.value.ByteCount() > s.value.Capacity() || s.value.UnusedBits() > 7) std::abort();
            break;
        }
        case 5: {
            std::tm t{};
            BER_DecodeUTCTime(t, b);
            break;
        }
        case 6: {
            BER_FlagString14 f;
            Decode(f, b);
            break;
        }
        case 7: {
            DeviceID d;
            Decode(d, b);
            // A decoded device ID must give a non-null text, even when it is empty.
            if (d.Text() == nullptr) std::abort();
            break;
        }
        case 8: {
            BER_String s;
            Decode(s, b);
            break;
        }
        case 9: {
            SampleEvent e;
            DecodeSampleEvent(e, b);
            break;
        }
        case 10: {
            BER_Boolean x;
            Decode(x, b);
            BER_Enumerated e;
            // Both decoders read the same buffer in turn, so the enumerated is read from whatever
            // follows the boolean.
            Decode(e, b);
            break;
        }
        case 11: {
            BER_OctetString s;
            Decode(s, b);
            // The octet string's text must be terminated right after its Length() octets.
            if (s.Text()[s.value.Length()] != '\0') std::abort();
            BER_IA5String t;
            Decode(t, b);
            break;
        }
        case 12:
            // Each call has to consume at least one octet or throw; otherwise this loop never
            // ends.
            while (!b.AtEnd())
                BER_SkipElement(b);
            break;
        default:
            BER_DecodeNull(b);
            break;
    }
    // Whatever case ran, a decode that returns may never leave the position beyond the buffer's
    // length.
    if (b.Position() > b.Length()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no selector octet.
    if (size == 0) return 0;
    // The decoded data starts after the selector octet, so it is one octet shorter than the input.
    BER_Buffer b(data + 1, static_cast<std::uint32_t>(size - 1));
    // Only these two exception types are expected failures; any other exception escapes, and the
    // fuzzer reports it as a crash.
    try {
        DecodeWith(data[0], b);
    } catch (const BER_Error&) {
    } catch (const CstaRejectProblem&) {
    }
    return 0;
}
