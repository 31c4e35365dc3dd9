// Prints every golden CSTA vector with our own encoding of it (or its octets, for a vector only
// the decoders read), one JSON object per line, for tests/peers/csta_peer_check.py.
#include <cstdio>
#include <string>

#include "Aplicativos/Interfaces/Csta/Ber/BerVectors.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaVectors.h"

namespace {

// Escapes quotes and backslashes with a backslash and turns each newline into a space, so a name,
// schema or note stays on the record's single line.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += ' ';
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// Drops the line breaks of a multi-line JSON value so each record is one line; an empty value, as
// in the feature info entry, is printed as null.
std::string Compact(const std::string& json) {
    std::string out;
    for (const char* p = json.c_str(); *p != '\0'; ++p) {
        if (*p != '\n') out += *p;
    }
    return out.empty() ? "null" : out;
}

}  // namespace

// Entries with an encode lambda print our own encoding; entries only the decoders read print their
// table octets. The hex is written lowercase with no spaces, unlike the spaced table strings.
int main() {
    for (const CstaVector& v : CstaGoldenVectors()) {
        std::vector<std::uint8_t> octets;
        if (v.encode) {
            BER_Buffer b;
            v.encode(b);
            octets.assign(b.Data(), b.Data() + b.Size());
        } else {
            octets = FromHex(v.hex);
        }
        std::string hex;
        static const char kDigits[] = "0123456789abcdef";
        for (const std::uint8_t octet : octets) {
            hex += kDigits[octet >> 4];
            hex += kDigits[octet & 0x0F];
        }
        std::printf(
            "{\"name\": %s, \"schema\": %s, \"nonBer\": %s, \"hex\": \"%s\", "
            "\"value\": %s}\n",
            Quoted(v.name).c_str(), Quoted(v.schema).c_str(), Quoted(v.nonBer).c_str(), hex.c_str(),
            Compact(v.json).c_str());
    }
    return 0;
}
