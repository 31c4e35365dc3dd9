#include "Manager/SettingsCheck.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned char kFirstC1 = 0x80;
constexpr unsigned char kLastC1 = 0x9F;
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kSpace = 0x20;

std::string Format(const char* format, long long a, long long b = 0, long long c = 0) {
    char text[160];
    std::snprintf(text, sizeof(text), format, a, b, c);
    return text;
}

}  // namespace

std::string SettingsCheck::Result::Text() const {
    if (Ok()) return std::string();
    return std::string(FieldName()) + ": " + reason;
}

const char* SettingsCheck::FieldName(Field field) {
    switch (field) {
        case kSiteId:
            return "id";
        case kSitePort:
            return "port";
        case kSiteName:
            return "name";
        case kSiteGroup:
            return "group";
        case kManagerRpcPort:
            return "XML-RPC port";
        case kManagerWebPort:
            return "web port";
        case kConfigFile:
            return "configuration file";
        case kNoField:
            break;
    }
    return "";
}

SettingsCheck::Result SettingsCheck::Refuse(Field field, std::string reason) {
    Result result;
    result.field = field;
    result.reason = std::move(reason);
    return result;
}

SettingsCheck::Result SettingsCheck::CheckRange(Field field, std::int64_t value, std::int64_t low,
                                                std::int64_t high) {
    if (value >= low && value <= high) return Result();
    return Refuse(field, Format("%lld is outside %lld-%lld", value, low, high));
}

SettingsCheck::Result SettingsCheck::CheckSiteId(std::int64_t id) {
    return CheckRange(kSiteId, id, kMinSiteId, kMaxSiteId);
}

SettingsCheck::Result SettingsCheck::CheckSitePort(std::int64_t port) {
    return CheckRange(kSitePort, port, kMinPort, kMaxPort);
}

SettingsCheck::Result SettingsCheck::CheckManagerRpcPort(std::int64_t port) {
    return CheckRange(kManagerRpcPort, port, kMinPort, kMaxPort);
}

SettingsCheck::Result SettingsCheck::CheckManagerWebPort(std::int64_t port) {
    // 0 is a setting of its own: no web console.
    return CheckRange(kManagerWebPort, port, 0, kMaxPort);
}

SettingsCheck::Result SettingsCheck::CheckSiteName(const char* name) {
    if (name == nullptr || name[0] == '\0') return Refuse(kSiteName, "is empty");
    const std::size_t length = std::strlen(name);
    if (length > kMaxNameChars) {
        return Refuse(kSiteName, Format("has %lld characters, at most %lld are allowed",
                                        static_cast<long long>(length),
                                        static_cast<long long>(kMaxNameChars)));
    }
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        return Refuse(kSiteName, "cannot be \".\" or \"..\"");
    }
    for (const char* p = name; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\\' || c == '/' || c == ':' || c == '"') {
            return Refuse(kSiteName, std::string("holds '") + static_cast<char>(c) +
                                         "', which a directory name or the console's command "
                                         "line cannot carry");
        }
        if (c < kSpace || c == kDelete || (c >= kFirstC1 && c <= kLastC1)) {
            return Refuse(kSiteName, Format("holds the control character 0x%02llX, which is no "
                                            "ISO-8859-1 text",
                                            static_cast<long long>(c)));
        }
    }
    return Result();
}

const InstanceRecord* SettingsCheck::PortUser(const InstanceTable& sites, std::int64_t port,
                                              std::int64_t self) {
    for (const auto& [id, site] : sites) {
        if (static_cast<std::int64_t>(id) != self &&
            static_cast<std::int64_t>(site.rpcPort) == port) {
            return &site;
        }
    }
    return nullptr;
}

std::string SettingsCheck::SiteText(const InstanceRecord& site) {
    return Format("site %lld", static_cast<long long>(site.id)) + " \"" + site.name.c_str() + "\"";
}

SettingsCheck::Result SettingsCheck::CheckSite(std::int64_t id, std::int64_t port, const char* name,
                                               std::int64_t group, Mode mode,
                                               const InstanceTable& sites, const GroupTable* groups,
                                               std::uint16_t managerRpcPort,
                                               std::uint16_t managerWebPort) {
    if (Result r = CheckSiteId(id); !r.Ok()) return r;
    const auto existing = sites.find(static_cast<std::uint16_t>(id));
    if (mode == kAdd && existing != sites.end()) {
        return Refuse(kSiteId, Format("%lld is already used by ", id) + SiteText(existing->second));
    }
    if (mode == kChange && existing == sites.end()) {
        return Refuse(kSiteId, Format("no site has the id %lld", id));
    }

    if (Result r = CheckSitePort(port); !r.Ok()) return r;
    if (port == managerRpcPort) {
        return Refuse(kSitePort, Format("%lld is the manager's XML-RPC port", port));
    }
    if (port == managerWebPort) {
        return Refuse(kSitePort, Format("%lld is the manager's web port", port));
    }
    if (const InstanceRecord* other = PortUser(sites, port, id)) {
        return Refuse(kSitePort,
                      Format("%lld is already the console port of ", port) + SiteText(*other));
    }

    if (Result r = CheckSiteName(name); !r.Ok()) return r;

    if (group < 0 || group > kMaxGroupId) {
        return Refuse(kSiteGroup, Format("%lld is outside 0-%lld", group, kMaxGroupId));
    }
    if (groups != nullptr && groups->count(static_cast<std::uint16_t>(group)) == 0) {
        return Refuse(kSiteGroup, Format("no group has the id %lld", group));
    }
    return Result();
}

SettingsCheck::Result SettingsCheck::CheckManagerPorts(std::int64_t rpcPort, std::int64_t webPort,
                                                       const InstanceTable& sites, Field changing) {
    const bool rpc = changing != kManagerWebPort;
    const bool web = changing != kManagerRpcPort;
    if (rpc) {
        if (Result r = CheckManagerRpcPort(rpcPort); !r.Ok()) return r;
    }
    if (web) {
        if (Result r = CheckManagerWebPort(webPort); !r.Ok()) return r;
    }
    if (rpcPort == webPort) {
        if (changing == kManagerRpcPort) {
            return Refuse(kManagerRpcPort, Format("%lld is also the web port", rpcPort));
        }
        return Refuse(kManagerWebPort, Format("%lld is also the XML-RPC port", webPort));
    }
    if (rpc) {
        if (const InstanceRecord* site = PortUser(sites, rpcPort, -1)) {
            return Refuse(kManagerRpcPort,
                          Format("%lld is the console port of ", rpcPort) + SiteText(*site));
        }
    }
    if (web && webPort != 0) {
        if (const InstanceRecord* site = PortUser(sites, webPort, -1)) {
            return Refuse(kManagerWebPort,
                          Format("%lld is the console port of ", webPort) + SiteText(*site));
        }
    }
    return Result();
}

bool SettingsCheck::NumberFromText(const char* text, std::int64_t& value) {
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
