// Prints every golden vector with our own encoding of it, one JSON object per line, for the
// independent decoders of tests/peers/ber_peer_check.py.
#include <cstdio>
#include <string>

#include "Aplicativos/Interfaces/Csta/Ber/BerVectors.h"
#include "Aplicativos/Interfaces/Csta/Ber/SampleEvent.h"

namespace {

std::string Quoted(const char* text) {
    std::string out = "\"";
    for (const char* p = text; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Renders SampleEvent::Typical() as a JSON object so the peers can compare their decoding field by
// field; snprintf cuts the text at 511 characters.
std::string SampleFields() {
    const SampleEvent e = SampleEvent::Typical();
    char text[512];
    std::snprintf(text, sizeof(text),
                  "{\"invokeId\": %d, \"operation\": %d, \"crossRef\": %u, \"callId\": %u, "
                  "\"device\": %s, \"calling\": %s, \"called\": %s, \"state\": %u, "
                  "\"cause\": %u, \"correlator\": %s}",
                  e.invokeId, e.operation, e.crossRef, e.callId, Quoted(e.device.c_str()).c_str(),
                  Quoted(e.calling.c_str()).c_str(), Quoted(e.called.c_str()).c_str(), e.state,
                  e.cause, Quoted(e.correlator.c_str()).c_str());
    return text;
}

}  // namespace

// Writes one line per golden vector, with our own octets as lowercase hex without spaces; only the
// sample-event kind carries a fields object, and every other kind gets null.
int main() {
    for (const BerVector& v : BerGoldenVectors()) {
        const auto octets = EncodeVector(v);
        std::string hex;
        static const char kDigits[] = "0123456789abcdef";
        for (const std::uint8_t octet : octets) {
            // Each octet gives two digits, high nibble first, so 0x2B gives "2b".
            hex += kDigits[octet >> 4];
            hex += kDigits[octet & 0x0F];
        }
        std::printf(
            "{\"name\": %s, \"kind\": \"%s\", \"number\": %lld, \"text\": %s, \"decoded\": %s, "
            "\"tagClass\": %u, \"tagNumber\": %u, \"fields\": %s, \"hex\": \"%s\"}\n",
            Quoted(v.name).c_str(), BerKindName(v.kind), static_cast<long long>(v.number),
            Quoted(v.text).c_str(), Quoted(v.decoded).c_str(), v.tagClass, v.tagNumber,
            v.kind == BerKind::kSampleEvent ? SampleFields().c_str() : "null", hex.c_str());
    }
    return 0;
}
