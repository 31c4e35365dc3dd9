/*
 * Validates site, group and manager settings before they are stored. Each check answers a Result
 * that is empty when the value passes, and otherwise names the field, a rule code and a Portuguese
 * reason. Extra fields carry the value, low and high, the offending character, or the other site's
 * id and name, for callers that build their own message. Composite checks run their parts in a
 * fixed order and return the first refusal; CheckSite, for example, goes through id, id use for
 * the mode, port, name and group. Texts are judged as ISO-8859-1 bytes, and the reasons are
 * written in that encoding. The site and group tables are only read, and ports are compared
 * against each site's rpcPort and the manager's two ports.
 */
#include "Manager/SettingsCheck.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "Platform/FileSystem.h"
#include "Platform/SerialPort.h"
#include "Util/HostText.h"

namespace {

// Bytes 0x80 to 0x9F are the C1 control codes in ISO-8859-1, refused by CheckText like the C0
// codes and DEL.
constexpr unsigned char kFirstC1 = 0x80;
constexpr unsigned char kLastC1 = 0x9F;
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kSpace = 0x20;
// The no-break space counts as invisible, like the plain space, for HasVisibleCharacter.
constexpr unsigned char kNoBreakSpace = 0xA0;

// Always passes three long long arguments; formats with fewer conversions simply ignore the rest.
// The result is cut at 159 bytes.
std::string Format(const char* format, long long a, long long b = 0, long long c = 0) {
    char text[160];
    std::snprintf(text, sizeof(text), format, a, b, c);
    return text;
}

}  // namespace

// Gives the field label, a colon and the reason, as in "porta: " followed by the reason; a passing
// result gives an empty string.
std::string SettingsCheck::Result::Text() const {
    if (Ok()) return std::string();
    return std::string(FieldName()) + ": " + reason;
}

// Short Portuguese labels used by Result::Text. kNoField and any unlisted value give an empty
// label.
const char* SettingsCheck::FieldName(Field field) {
    switch (field) {
        case kSiteId:
            return "id";
        case kSitePort:
            return "porta";
        case kSiteName:
            return "nome";
        case kSiteGroup:
            return "grupo";
        case kManagerRpcPort:
            return "porta XML-RPC";
        case kManagerWebPort:
            return "porta web";
        case kGroupName:
            return "nome do grupo";
        case kLinkHost:
            return "endere\xE7o da central";
        case kSerialPort:
            return "porta serial";
        case kAdminPassword:
            return "senha do administrador";
        case kConfigFile:
            return "arquivo de configura\xE7\xE3o";
        case kNoField:
            break;
    }
    return "";
}

// Sets only the field and reason; rule, value and the other extra fields keep their defaults.
SettingsCheck::Result SettingsCheck::Refuse(Field field, std::string reason) {
    Result result;
    result.field = field;
    result.reason = std::move(reason);
    return result;
}

SettingsCheck::Result SettingsCheck::RefuseRule(Field field, Rule rule, std::int64_t value,
                                                std::string reason) {
    Result result = Refuse(field, std::move(reason));
    result.rule = rule;
    result.value = value;
    return result;
}

SettingsCheck::Result SettingsCheck::RefuseRule(Field field, Rule rule, const InstanceRecord& other,
                                                std::int64_t value, std::string reason) {
    // The callers' reasons end in "do ", and the other site's text completes them. For example,
    // port 5010 taken by site 7 named Norte reads as 5010 followed by the port phrase and then
    // site 7 "Norte".
    Result result = RefuseRule(field, rule, value, std::move(reason) + SiteText(other));
    result.otherId = other.id;
    result.otherName = other.name.c_str();
    return result;
}

SettingsCheck::Range SettingsCheck::RangeOf(Field field) {
    // The bounds are inclusive. The default {0, -1} has low above high, so CheckRange refuses
    // every value of a field without a range.
    switch (field) {
        case kSiteId:
            return {kMinSiteId, kMaxSiteId};
        case kSitePort:
        case kManagerRpcPort:
            return {kMinPort, kMaxPort};
        case kManagerWebPort:
            // 0 is a setting of its own: no web console.
            return {0, kMaxPort};
        case kSiteGroup:
            return {0, kMaxGroupId};
        default:
            break;
    }
    return {0, -1};
}

SettingsCheck::Result SettingsCheck::CheckRange(Field field, std::int64_t value) {
    const Range range = RangeOf(field);
    // For example, group -1 falls below low 0 and is refused with low 0 and high kMaxGroupId
    // copied into the result.
    if (value >= range.low && value <= range.high) return Result();
    Result result =
        RefuseRule(field, kOutOfRange, value,
                   Format("%lld est\xE1 fora de %lld-%lld", value, range.low, range.high));
    result.low = range.low;
    result.high = range.high;
    return result;
}

SettingsCheck::Result SettingsCheck::CheckSiteId(std::int64_t id) {
    return CheckRange(kSiteId, id);
}

SettingsCheck::Result SettingsCheck::CheckSitePort(std::int64_t port) {
    return CheckRange(kSitePort, port);
}

SettingsCheck::Result SettingsCheck::CheckManagerRpcPort(std::int64_t port) {
    return CheckRange(kManagerRpcPort, port);
}

SettingsCheck::Result SettingsCheck::CheckManagerWebPort(std::int64_t port) {
    return CheckRange(kManagerWebPort, port);
}

SettingsCheck::Result SettingsCheck::CheckLinkHost(const char* text, std::size_t maxChars) {
    // The text rules run first, so IsHost sees only text that is non-empty, bounded and free of
    // control bytes. A refused host is also copied into otherName.
    Result result = CheckText(kLinkHost, text, maxChars);
    if (result.Ok() && !HostText::IsHost(text, maxChars)) {
        result = RefuseRule(
            kLinkHost, kNotAHost, 0,
            "\"" + std::string(text) + "\" n\xE3o \xE9 um endere\xE7o IPv4 nem um nome de host");
        result.otherName = text;
    }
    return result;
}

SettingsCheck::Result SettingsCheck::CheckSerialPort(const char* name) {
    // Existence is asked of this machine, so a port name valid on another machine is refused here.
    Result result = CheckText(kSerialPort, name, kMaxSerialPortChars);
    if (result.Ok() && !platform::SerialPort::IsSerialPort(name)) {
        result = RefuseRule(kSerialPort, kNoSerialPort, 0,
                            "\"" + std::string(name) + "\" n\xE3o existe nesta m\xE1quina");
        result.otherName = name;
    }
    return result;
}

SettingsCheck::Result SettingsCheck::CheckText(Field field, const char* text,
                                               std::size_t maxChars) {
    // The checks run in order: empty, then length in bytes, then characters. The first bad byte is
    // reported, so "a\tb" is refused with character 0x09.
    if (text == nullptr || text[0] == '\0')
        return RefuseRule(field, kEmptyText, 0, "est\xE1 em branco");
    const std::size_t length = std::strlen(text);
    if (length > maxChars) {
        Result result =
            RefuseRule(field, kLongText, static_cast<std::int64_t>(length),
                       Format("tem %lld caracteres, no m\xE1ximo %lld s\xE3o aceitos",
                              static_cast<long long>(length), static_cast<long long>(maxChars)));
        result.high = static_cast<std::int64_t>(maxChars);
        return result;
    }
    for (const char* p = text; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < kSpace || c == kDelete || (c >= kFirstC1 && c <= kLastC1)) {
            Result result = RefuseRule(field, kControlCharacter, 0,
                                       Format("cont\xE9m o caractere de controle 0x%02llX, que "
                                              "n\xE3o \xE9 texto ISO-8859-1",
                                              static_cast<long long>(c)));
            result.character = c;
            return result;
        }
    }
    return Result();
}

namespace {

// Any byte other than space and no-break space counts as visible, so "  " answers false and
// "\xA0x" answers true.
bool HasVisibleCharacter(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c != kSpace && c != kNoBreakSpace) return true;
    }
    return false;
}

}  // namespace

// Used for names already stored. It refuses null, "." and "..", excess length, C0 bytes, DEL, and
// the four separator bytes. Empty text and C1 bytes are not refused here; CheckSiteName adds those
// rules through CheckText.
SettingsCheck::Result SettingsCheck::CheckStoredSiteName(const char* name) {
    if (name == nullptr) return RefuseRule(kSiteName, kEmptyText, 0, "est\xE1 em branco");
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        return RefuseRule(kSiteName, kDotName, 0, "n\xE3o pode ser \".\" nem \"..\"");
    }
    const std::size_t length = std::strlen(name);
    if (length > kMaxNameChars) {
        Result result = RefuseRule(
            kSiteName, kLongText, static_cast<std::int64_t>(length),
            Format("tem %lld caracteres, no m\xE1ximo %lld s\xE3o aceitos",
                   static_cast<long long>(length), static_cast<long long>(kMaxNameChars)));
        result.high = static_cast<std::int64_t>(kMaxNameChars);
        return result;
    }
    for (const char* p = name; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < kSpace || c == kDelete) {
            Result result = RefuseRule(
                kSiteName, kControlCharacter, 0,
                Format("cont\xE9m o caractere de controle 0x%02llX", static_cast<long long>(c)));
            result.character = c;
            return result;
        }
        // These bytes would split a directory path or end the quoted argument of the console's
        // command line.
        if (c == '\\' || c == '/' || c == ':' || c == '"') {
            Result result = RefuseRule(kSiteName, kNameSeparator, 0,
                                       std::string("cont\xE9m '") + static_cast<char>(c) +
                                           "', que um nome de diret\xF3rio ou a linha de comando "
                                           "do console n\xE3o pode levar");
            result.character = c;
            return result;
        }
    }
    return Result();
}

SettingsCheck::Result SettingsCheck::CheckSiteName(const char* name) {
    // CheckText runs first, so an empty or overlong name gets its message rather than the
    // stored-name one.
    if (Result r = CheckText(kSiteName, name, kMaxNameChars); !r.Ok()) return r;
    if (Result r = CheckStoredSiteName(name); !r.Ok()) return r;
    if (!HasVisibleCharacter(name)) {
        return RefuseRule(kSiteName, kNoVisibleCharacter, 0,
                          "n\xE3o tem nenhum caractere vis\xEDvel");
    }
    return Result();
}

SettingsCheck::Result SettingsCheck::CheckSiteName(std::int64_t id, const char* name) {
    if (Result r = CheckSiteName(name); !r.Ok()) return r;
    // The site's directory "I_<id>_<name>", the name as this machine writes file names.
    const std::size_t bytes =
        std::to_string(id).size() + 3 + platform::FileSystem::NameFromText(name).size();
    if (bytes > NAME_MAX) {
        Result result =
            RefuseRule(kSiteName, kLongDirectoryName, static_cast<std::int64_t>(bytes),
                       Format("d\xE1 um nome de diret\xF3rio de %lld bytes; um nome de "
                              "arquivo tem no m\xE1ximo %lld",
                              static_cast<long long>(bytes), static_cast<long long>(NAME_MAX)));
        result.high = NAME_MAX;
        return result;
    }
    return Result();
}

SettingsCheck::Result SettingsCheck::CheckGroupName(const char* name) {
    // Same text and visibility rules as a site name, but without the dot-name and separator rules.
    if (Result r = CheckText(kGroupName, name, kMaxNameChars); !r.Ok()) return r;
    if (!HasVisibleCharacter(name)) {
        return RefuseRule(kGroupName, kNoVisibleCharacter, 0,
                          "n\xE3o tem nenhum caractere vis\xEDvel");
    }
    return Result();
}

// Only presence and length are checked, so any byte, control codes included, is accepted in a
// password.
SettingsCheck::Result SettingsCheck::CheckAdminPassword(const char* text) {
    if (text == nullptr || text[0] == '\0') {
        return RefuseRule(kAdminPassword, kEmptyText, 0, "est\xE1 em branco");
    }
    const std::size_t length = std::strlen(text);
    if (length > kMaxPasswordChars) {
        Result result = RefuseRule(
            kAdminPassword, kLongText, static_cast<std::int64_t>(length),
            Format("tem %lld caracteres; a p\xE1gina de login aceita no m\xE1ximo %lld",
                   static_cast<long long>(length), static_cast<long long>(kMaxPasswordChars)));
        result.high = static_cast<std::int64_t>(kMaxPasswordChars);
        return result;
    }
    return Result();
}

SettingsCheck::Result SettingsCheck::CheckSiteGroup(std::int64_t group, const GroupTable* groups) {
    // The range check comes first so the cast to uint16 sees a value within 0 to kMaxGroupId. A
    // null table skips the existence check.
    if (Result r = CheckRange(kSiteGroup, group); !r.Ok()) return r;
    if (groups != nullptr && groups->count(static_cast<std::uint16_t>(group)) == 0) {
        return RefuseRule(kSiteGroup, kNoSuchGroup, group,
                          Format("nenhum grupo tem o id %lld", group));
    }
    return Result();
}

const InstanceRecord* SettingsCheck::PortUser(const InstanceTable& sites, std::int64_t port,
                                              std::int64_t self) {
    // Returns the first site in table order whose rpcPort equals port, skipping the site whose id
    // is self. A self of -1 skips no site, since every id is a non-negative 16-bit value.
    for (const auto& [id, site] : sites) {
        if (static_cast<std::int64_t>(id) != self &&
            static_cast<std::int64_t>(site.rpcPort) == port) {
            return &site;
        }
    }
    return nullptr;
}

std::string SettingsCheck::SiteText(const InstanceRecord& site) {
    // For example, site 7 named Norte gives: site 7 "Norte".
    return Format("site %lld", static_cast<long long>(site.id)) + " \"" + site.name.c_str() + "\"";
}

SettingsCheck::Result SettingsCheck::CheckPortFree(std::int64_t port, std::int64_t self,
                                                   const InstanceTable& sites,
                                                   std::uint16_t managerRpcPort,
                                                   std::uint16_t managerWebPort) {
    // The checks run in order: range, manager RPC port, manager web port, then the other sites.
    // Passing the site's own id as self lets a changed site keep its current port.
    if (Result r = CheckSitePort(port); !r.Ok()) return r;
    if (port == managerRpcPort) {
        return RefuseRule(kSitePort, kIsManagerRpcPort, port,
                          Format("%lld \xE9 a porta XML-RPC do gerenciador", port));
    }
    if (port == managerWebPort) {
        return RefuseRule(kSitePort, kIsManagerWebPort, port,
                          Format("%lld \xE9 a porta web do gerenciador", port));
    }
    if (const InstanceRecord* other = PortUser(sites, port, self)) {
        return RefuseRule(kSitePort, kIsSitePort, *other, port,
                          Format("%lld j\xE1 \xE9 a porta do console do ", port));
    }
    return Result();
}

SettingsCheck::Result SettingsCheck::CheckSite(std::int64_t id, std::int64_t port, const char* name,
                                               std::int64_t group, Mode mode,
                                               const InstanceTable& sites, const GroupTable* groups,
                                               std::uint16_t managerRpcPort,
                                               std::uint16_t managerWebPort) {
    if (Result r = CheckSiteId(id); !r.Ok()) return r;
    const auto existing = sites.find(static_cast<std::uint16_t>(id));
    // kAdd refuses an id already in the table, and kChange refuses one that is missing. Any other
    // mode skips both rules.
    if (mode == kAdd && existing != sites.end()) {
        return RefuseRule(kSiteId, kIdUsed, existing->second, id,
                          Format("%lld j\xE1 \xE9 usado pelo ", id));
    }
    if (mode == kChange && existing == sites.end()) {
        return RefuseRule(kSiteId, kNoSuchSite, id, Format("nenhum site tem o id %lld", id));
    }
    if (Result r = CheckPortFree(port, id, sites, managerRpcPort, managerWebPort); !r.Ok()) {
        return r;
    }
    if (Result r = CheckSiteName(id, name); !r.Ok()) return r;
    return CheckSiteGroup(group, groups);
}

SettingsCheck::Result SettingsCheck::CheckManagerPorts(std::int64_t rpcPort, std::int64_t webPort,
                                                       const InstanceTable& sites, Field changing) {
    // changing selects which ports are checked. kManagerRpcPort checks only the RPC port,
    // kManagerWebPort checks only the web port, and any other field, such as kNoField, checks
    // both.
    const bool rpc = changing != kManagerWebPort;
    const bool web = changing != kManagerRpcPort;
    if (rpc) {
        if (Result r = CheckManagerRpcPort(rpcPort); !r.Ok()) return r;
    }
    if (web) {
        if (Result r = CheckManagerWebPort(webPort); !r.Ok()) return r;
    }
    // Equal ports are always refused. The RPC port is blamed only when it is the one changing;
    // otherwise the web port is blamed, so 8080 for both with kNoField refuses the web port.
    if (rpcPort == webPort) {
        if (changing == kManagerRpcPort) {
            return RefuseRule(kManagerRpcPort, kIsManagerWebPort, rpcPort,
                              Format("%lld tamb\xE9m \xE9 a porta web", rpcPort));
        }
        return RefuseRule(kManagerWebPort, kIsManagerRpcPort, webPort,
                          Format("%lld tamb\xE9m \xE9 a porta XML-RPC", webPort));
    }
    if (rpc) {
        if (const InstanceRecord* site = PortUser(sites, rpcPort, -1)) {
            return RefuseRule(kManagerRpcPort, kIsSitePort, *site, rpcPort,
                              Format("%lld \xE9 a porta do console do ", rpcPort));
        }
    }
    // A web port of 0 means no web console and is never compared with the sites' ports.
    if (web && webPort != 0) {
        if (const InstanceRecord* site = PortUser(sites, webPort, -1)) {
            return RefuseRule(kManagerWebPort, kIsSitePort, *site, webPort,
                              Format("%lld \xE9 a porta do console do ", webPort));
        }
    }
    return Result();
}

bool SettingsCheck::NumberFromText(const char* text, std::int64_t& value) {
    // Only the digits 0 to 9 are accepted; signs, spaces and empty text answer false. Digits
    // beyond kMaxNumberDigits significant digits are read but not added, so v keeps only the
    // leading digits and cannot overflow while that bound stays below 19.
    if (text == nullptr || text[0] == '\0') return false;
    std::int64_t v = 0;
    std::size_t digits = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        // Leading zeros do not count towards the bound.
        if (v == 0 && *p == '0') continue;
        if (++digits <= kMaxNumberDigits) v = v * 10 + (*p - '0');
    }
    value = v;
    return true;
}

SettingsCheck::Result SettingsCheck::CheckGroupNameFree(const char* name,
                                                        const GroupTable& groups) {
    // A null name passes. Names are compared byte for byte, so "Norte" and "norte" are different
    // names.
    if (name == nullptr) return Result();
    for (const auto& [id, existing] : groups) {
        if (existing == name) {
            Result result =
                RefuseRule(kGroupName, kGroupNameUsed, id,
                           Format("\xE9 o nome do grupo %lld", static_cast<long long>(id)));
            result.otherId = id;
            result.otherName = existing.c_str();
            return result;
        }
    }
    return Result();
}

SettingsCheck::Result SettingsCheck::CheckGroupRoom(const GroupTable& groups) {
    // Refuses once the table holds kMaxGroups or more groups, with the current count as the value
    // and kMaxGroups as high.
    if (static_cast<std::int64_t>(groups.size()) < kMaxGroups) return Result();
    Result result = RefuseRule(
        kGroupName, kNoFreeGroup, static_cast<std::int64_t>(groups.size()),
        Format("j\xE1 h\xE1 %lld grupos, o m\xE1ximo", static_cast<long long>(groups.size())));
    result.high = kMaxGroups;
    return result;
}
