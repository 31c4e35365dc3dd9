#pragma once
// Checks of a site's settings and of the manager's own ports before the manager stores them.
// Numbers are taken wide (as they arrive over XML-RPC or from a form) so that a value beyond its
// range is refused instead of being cut to 16 bits. A refusal names the field at fault and says
// why, naming the other user of a port that is already taken, so that an XML-RPC method can
// answer false and a web form can show the message beside the field.
//
//   field              range          also refused
//   site id            1-65535        an id already used (adding), an id not used (changing)
//   site console port  1-65535        the manager's XML-RPC or web port, another site's port
//   site name          1-200 chars    ".", "..", '\' '/' ':' '"', control characters of
//                                     ISO-8859-1 (0x00-0x1F, 0x7F, 0x80-0x9F)
//   site group         0-19           a group that does not exist
//   manager XML-RPC    1-65535        the web port, a site's console port
//   manager web port   0-65535        (0: no web console) the XML-RPC port, a site's port
//
// The functions only read the tables they are given; the caller holds whatever lock guards them.

#include <cstdint>
#include <string>

#include "Manager/GroupTable.h"
#include "Manager/InstanceRecord.h"

class SettingsCheck {
public:
    static constexpr std::int64_t kMinPort = 1;
    static constexpr std::int64_t kMaxPort = 65535;
    static constexpr std::int64_t kMinSiteId = 1;
    static constexpr std::int64_t kMaxSiteId = 65535;
    static constexpr std::int64_t kMaxGroupId = 19;
    static constexpr std::size_t kMaxNameChars = 200;
    // A number text longer than this is out of every range; reading stops there.
    static constexpr std::size_t kMaxNumberDigits = 12;

    enum Field {
        kNoField = 0,
        kSiteId,
        kSitePort,
        kSiteName,
        kSiteGroup,
        kManagerRpcPort,
        kManagerWebPort,
        // Not a value: the configuration file could not take a change, so nothing changed.
        kConfigFile,
    };

    // What a check found: no field when the values fit.
    struct Result {
        Field field = kNoField;
        std::string reason;

        bool Ok() const { return field == kNoField; }
        // The field's name as the forms show it ("port", "XML-RPC port", ...), "" when Ok.
        const char* FieldName() const { return SettingsCheck::FieldName(field); }
        // "<field name>: <reason>", "" when Ok.
        std::string Text() const;
    };

    // Whether adding a new site or changing an existing one.
    enum Mode { kAdd, kChange };

    static const char* FieldName(Field field);
    // A refusal of `field` for `reason`.
    static Result Refuse(Field field, std::string reason);

    // One value against its range (and, for a name, its characters).
    static Result CheckSiteId(std::int64_t id);
    static Result CheckSitePort(std::int64_t port);
    static Result CheckSiteName(const char* name);
    static Result CheckManagerRpcPort(std::int64_t port);
    static Result CheckManagerWebPort(std::int64_t port);

    // A whole site against the configured ones, the groups (when given: the group must exist)
    // and the manager's ports. In kChange mode the site's own record is not a conflict.
    static Result CheckSite(std::int64_t id, std::int64_t port, const char* name,
                            std::int64_t group, Mode mode, const InstanceTable& sites,
                            const GroupTable* groups, std::uint16_t managerRpcPort,
                            std::uint16_t managerWebPort);
    // The manager's two ports against each other and the sites' console ports. `changing`
    // (kManagerRpcPort or kManagerWebPort) checks only that one, the other being as it is
    // already; kNoField checks both.
    static Result CheckManagerPorts(std::int64_t rpcPort, std::int64_t webPort,
                                    const InstanceTable& sites, Field changing = kNoField);

    // The value of a text of decimal digits, without wrapping (a text of more than
    // kMaxNumberDigits digits reads as a value beyond every range). False for a null text, an
    // empty one or any other character.
    static bool NumberFromText(const char* text, std::int64_t& value);

private:
    static Result CheckRange(Field field, std::int64_t value, std::int64_t low, std::int64_t high);
    // A site other than `self` whose console port is `port`, or null.
    static const InstanceRecord* PortUser(const InstanceTable& sites, std::int64_t port,
                                          std::int64_t self);
    static std::string SiteText(const InstanceRecord& site);
};
