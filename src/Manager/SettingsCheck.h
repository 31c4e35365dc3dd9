#pragma once
// Checks of a site's settings and of the manager's own ports before the manager stores them.
// Numbers are taken wide (as they arrive over XML-RPC or from a form) so that a value beyond its
// range is refused instead of being cut to 16 bits. A refusal names the field at fault and says
// why (in Portuguese, ISO-8859-1, as the pages), naming the other user of a port that is already
// taken, so that an XML-RPC method can answer false and log why.
//
//   field              range          also refused
//   site id            1-65535        an id already used (adding), an id not used (changing)
//   site console port  1-65535        the manager's XML-RPC or web port, another site's port
//   site name          1-200 chars    ".", "..", '\' '/' ':' '"', control characters of
//                                     ISO-8859-1 (0x00-0x1F, 0x7F, 0x80-0x9F), only blanks;
//                                     with its id, a directory name "I_<id>_<name>" longer
//                                     than a file name may be on this machine (in its encoding)
//   site group         0-19           a group that does not exist
//   group name         1-200 chars    control characters of ISO-8859-1, only blanks, the name
//                                     of a group (its own too); a new group past 20 groups
//   manager XML-RPC    1-65535        the web port, a site's console port
//   manager web port   0-65535        (0: no web console) the XML-RPC port, a site's port
//   exchange address   1-n chars      control characters of ISO-8859-1 (n: the caller's field);
//                                     for the link, what is no IPv4 address nor host name
//   serial port        1-49 chars     a name that is no serial port of this machine
//   admin password     1-30 chars     (the login page's field takes 30 characters)
//
// A port of a console's other servers takes the site port's range and conflicts.
// Besides its text, a refusal carries the rule broken and its values (range, the other user of
// a port, the character), so that a page can word it in its own language.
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
    static constexpr std::int64_t kMaxGroups = kMaxGroupId + 1;
    // Site and group names alike.
    static constexpr std::size_t kMaxNameChars = 200;
    // The login page's password field takes this many characters: a longer password could
    // never be typed there.
    static constexpr std::size_t kMaxPasswordChars = 30;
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
        kGroupName,
        kLinkHost,
        kSerialPort,
        kAdminPassword,
        // Not a value: the configuration file could not take a change, so nothing changed.
        kConfigFile,
    };

    // The rule a refusal names, with the values of Result that go with it.
    enum Rule {
        kUnnamedRule = 0,     // only the reason says why
        kOutOfRange,          // value outside low-high
        kIdUsed,              // value is the id of site otherId "otherName"
        kNoSuchSite,          // no site has the id value
        kIsManagerRpcPort,    // value is the manager's XML-RPC port
        kIsManagerWebPort,    // value is the manager's web port
        kIsSitePort,          // value is the console port of site otherId "otherName"
        kEmptyText,           //
        kLongText,            // more than high characters
        kDotName,             // "." or ".."
        kNameSeparator,       // holds character, which a directory name cannot carry
        kControlCharacter,    // holds character, a control character of ISO-8859-1
        kNoSuchGroup,         // no group has the id value
        kNoVisibleCharacter,  // only blanks
        kLongDirectoryName,   // the site's directory name would have value bytes, at most high
        kNoDirectory,         // the site's directory could not be made (reason says why)
        kSiteRunning,         // the site's console runs on port value: port and name stay
        kGroupNameUsed,       // the name of group otherId "otherName"
        kNoFreeGroup,         // there are high groups already, the most there may be
        kNotAHost,            // otherName is no IPv4 address nor host name
        kNoSerialPort,        // otherName is no serial port of this machine
    };

    // What a check found: no field when the values fit.
    struct Result {
        Field field = kNoField;
        std::string reason;
        Rule rule = kUnnamedRule;
        std::int64_t value = 0;
        std::int64_t low = 0;
        std::int64_t high = 0;
        std::int64_t otherId = 0;
        std::string otherName;
        unsigned char character = 0;

        bool Ok() const { return field == kNoField; }
        // The field's name as the log lines say it ("porta", "porta XML-RPC", ...), "" when Ok.
        const char* FieldName() const { return SettingsCheck::FieldName(field); }
        // "<field name>: <reason>", "" when Ok.
        std::string Text() const;
    };

    // Whether adding a new site or changing an existing one.
    enum Mode { kAdd, kChange };

    struct Range {
        std::int64_t low;
        std::int64_t high;
    };

    static const char* FieldName(Field field);
    // A refusal of `field` for `reason`.
    static Result Refuse(Field field, std::string reason);
    // The range of a numeric field ({0, -1} for a field that is no number).
    static Range RangeOf(Field field);

    // One value against its range (and, for a name, its characters).
    static Result CheckRange(Field field, std::int64_t value);
    static Result CheckSiteId(std::int64_t id);
    static Result CheckSitePort(std::int64_t port);
    static Result CheckSiteName(const char* name);
    // A new name for site `id`: CheckSiteName, and its directory name fits the file system.
    static Result CheckSiteName(std::int64_t id, const char* name);
    // A name read from the configuration file, which earlier versions wrote with looser rules:
    // only what could reach outside the sites' directory or break the console's command line
    // is refused (empty, blank or long names load as they were stored).
    static Result CheckStoredSiteName(const char* name);
    static Result CheckManagerRpcPort(std::int64_t port);
    static Result CheckManagerWebPort(std::int64_t port);
    static Result CheckGroupName(const char* name);
    // A group name no group has (a group's own name counts as taken).
    static Result CheckGroupNameFree(const char* name, const GroupTable& groups);
    // Room for one more group.
    static Result CheckGroupRoom(const GroupTable& groups);
    // An administrator password: not empty, at most kMaxPasswordChars characters.
    static Result CheckAdminPassword(const char* text);
    // A group id within its range that, when a group table is given, names a group.
    static Result CheckSiteGroup(std::int64_t group, const GroupTable* groups);
    // A text of the system: not empty, at most maxChars, no control character of ISO-8859-1.
    static Result CheckText(Field field, const char* text, std::size_t maxChars);
    // The exchange's address as the console takes it (HostText), at most maxChars.
    static Result CheckLinkHost(const char* text, std::size_t maxChars);
    // A serial port of this machine ("COM3"), as the console opens it.
    static Result CheckSerialPort(const char* name);
    static constexpr std::size_t kMaxSerialPortChars = 49;

    // A console port (a site's, or one of its other servers') within its range and used by
    // neither of the manager's ports nor the console port of a site other than `self` (-1: any
    // site counts).
    static Result CheckPortFree(std::int64_t port, std::int64_t self, const InstanceTable& sites,
                                std::uint16_t managerRpcPort, std::uint16_t managerWebPort);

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
    static Result RefuseRule(Field field, Rule rule, std::int64_t value, std::string reason);
    static Result RefuseRule(Field field, Rule rule, const InstanceRecord& other,
                             std::int64_t value, std::string reason);
    // A site other than `self` whose console port is `port`, or null.
    static const InstanceRecord* PortUser(const InstanceTable& sites, std::int64_t port,
                                          std::int64_t self);
    static std::string SiteText(const InstanceRecord& site);
};
