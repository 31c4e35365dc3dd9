// The SNMP message codec on the command line, for the tests against net-snmp, openssl and pyasn1:
//
//   snmp_codec_tool decode HEX
//       a whole datagram (30 len ...) -> one JSON object: version, community, type, requestId,
//       errorStatus, errorIndex, bindings [{oid, cls, number, text|null}] in message order
//   snmp_codec_tool respond HEX STATUS [VALUE...]
//       the request made a GetResponse with that error status; the n-th VALUE replaces the value
//       of the n-th binding -> hex of the response
//   snmp_codec_tool trap COMMUNITY ORIGIN CODE AGENT TIMESTAMP [OID=VALUE...] -> hex of the trap
//
// VALUE: i:<decimal> INTEGER, s:<text> OCTET STRING, o:<oid> OBJECT IDENTIFIER, c:/g:/t:<decimal>
// Counter/Gauge/TimeTicks, q:<text> Opaque, n NULL, - unchanged.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"
#include "Aplicativos/Interfaces/Snmp/SnmpAgentAddress.h"
#include "Aplicativos/Interfaces/Snmp/SnmpHex.h"
#include "Aplicativos/Interfaces/Snmp/SnmpMessage.h"
#include "Aplicativos/Interfaces/Snmp/SnmpTrap.h"

namespace {

std::string Json(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char e[8];
            std::snprintf(e, sizeof e, "\\u%04x", c);
            out += e;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The contents of a whole datagram, after the outer identifier and length.
std::unique_ptr<SnmpMessage> Parse(const std::string& hex) {
    const auto bytes = SnmpBytes(hex);
    BER_Buffer b(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    BER_Tag tag;
    BER_DecodeTag(tag, b);
    std::uint32_t length;
    BER_DecodeLength(length, b);
    return std::make_unique<SnmpMessage>(bytes.data() + b.Position(), length);
}

void SetValue(SnmpObjectSyntax& v, const std::string& spec) {
    if (spec == "-") return;
    if (spec == "n") {
        v.SetNull();
        return;
    }
    const std::string text = spec.size() > 2 ? spec.substr(2) : "";
    switch (spec[0]) {
        case 'i':
            v.SetInteger(static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10)));
            break;
        case 's':
            v.SetString(text.c_str());
            break;
        case 'o':
            v.SetValue(BER_Tag{BER_Tag::kUniversal, false, kBerObjectIdentifier}, text);
            break;
        case 'c':
            v.SetValue(BER_Tag{BER_Tag::kApplication, false, SnmpObjectSyntax::kCounter}, text);
            break;
        case 'g':
            v.SetValue(BER_Tag{BER_Tag::kApplication, false, SnmpObjectSyntax::kGauge}, text);
            break;
        case 't':
            v.SetValue(BER_Tag{BER_Tag::kApplication, false, SnmpObjectSyntax::kTimeTicks}, text);
            break;
        case 'q':
            v.SetValue(BER_Tag{BER_Tag::kApplication, false, SnmpObjectSyntax::kOpaque}, text);
            break;
        default:
            break;
    }
}

int Decode(const std::string& hex) {
    auto m = Parse(hex);
    std::printf(
        "{\"version\": %d, \"community\": %s, \"type\": %u, \"requestId\": %d, "
        "\"errorStatus\": %d, \"errorIndex\": %d, \"bindings\": [",
        m->version.Get(), Json(m->community.Octets()).c_str(), m->pdu.Type(),
        m->pdu.requestId.Get(), m->pdu.errorStatus.Get(), m->pdu.errorIndex.Get());
    for (std::uint32_t i = 1; i <= m->pdu.bindings.Count(); ++i) {
        const SnmpVarBind* b = m->pdu.bindings.AtMessagePosition(i);
        std::printf("%s{\"oid\": %s, \"cls\": %u, \"number\": %u, \"text\": %s}", i > 1 ? ", " : "",
                    Json(b->name.Text()).c_str(), b->value.tagClass, b->value.number,
                    b->value.HasText() ? Json(b->value.Octets()).c_str() : "null");
    }
    std::printf("]}\n");
    return 0;
}

int Respond(int argc, char** argv) {
    auto m = Parse(argv[2]);
    m->pdu.SetType(SnmpPdu::kGetResponse);
    m->pdu.errorStatus.Set(std::atoi(argv[3]));
    for (int i = 4; i < argc; ++i) {
        SnmpVarBind* b = m->pdu.bindings.AtMessagePosition(static_cast<std::uint32_t>(i - 3));
        if (b != nullptr) SetValue(b->value, argv[i]);
    }
    std::uint32_t n = 0;
    const std::uint8_t* p = m->Encode(n);
    std::printf("%s\n", SnmpHex(p, n).c_str());
    return 0;
}

int Trap(int argc, char** argv) {
    if (argc < 7) return 2;
    SnmpAgentAddress::Set(argv[5]);
    SnmpTrap trap(argv[2], static_cast<std::uint16_t>(std::atoi(argv[3])),
                  static_cast<std::uint16_t>(std::atoi(argv[4])), nullptr, 0);
    trap.pdu.timeStamp.Set(static_cast<std::uint32_t>(std::strtoul(argv[6], nullptr, 10)));
    for (int i = 7; i < argc; ++i) {
        const char* eq = std::strchr(argv[i], '=');
        if (eq == nullptr) return 2;
        auto b = std::make_unique<SnmpVarBind>();
        b->name.Set(std::string(argv[i], static_cast<std::size_t>(eq - argv[i])).c_str());
        SetValue(b->value, eq + 1);
        trap.pdu.bindings.PushFront(std::move(b));
    }
    std::uint32_t n = 0;
    const std::uint8_t* p = trap.Encode(n);
    std::printf("%s\n", SnmpHex(p, n).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: snmp_codec_tool decode|respond|trap ...\n");
        return 2;
    }
    try {
        const std::string command = argv[1];
        if (command == "decode") return Decode(argv[2]);
        if (command == "respond" && argc >= 4) return Respond(argc, argv);
        if (command == "trap") return Trap(argc, argv);
    } catch (const BER_Error& e) {
        std::fprintf(stderr, "BER error %u: %s\n", e.code, BER_Error::Describe(e.code));
        return 1;
    }
    return 2;
}
