#pragma once
// The checks of the values the web console's forms send, before anything is stored: each one
// refuses a value that does not fit with a text that names the field (its label on the page)
// and says what is wrong, so that the page can show it beside the values the user typed.
//
// Numbers are whole decimal numbers within the field's range, never taken modulo anything.
// Names must be texts the system can carry (ISO-8859-1): a browser sends a character its page's
// charset lacks as a character reference such as "&#321;", which is refused here rather than
// stored as those characters. Texts are ISO-8859-1, the pages' charset.

#include <cstdint>
#include <string>

class FormCheck {
public:
    static constexpr long kMinPort = 1;
    static constexpr long kMaxPort = 65535;
    static constexpr long kMinSiteId = 1;
    static constexpr long kMaxSiteId = 65535;
    static constexpr long kMaxGroupId = 255;
    // Digits read before a number is taken as too long (anything longer is out of range).
    static constexpr std::size_t kMaxDigits = 9;

    // Why a form was refused: the form variable and the text for the page.
    struct Refusal {
        std::string field;
        std::string text;
    };

    // A whole number from min to max. Null, empty, signs, spaces or letters are refused.
    static bool Number(const char* text, const char* field, const char* label, long min, long max,
                       long& value, Refusal& why);
    // A name: present, not empty, within maxLength bytes, and only characters of ISO-8859-1
    // (no character references, no C1 control bytes).
    static bool Name(const char* text, const char* field, const char* label, std::size_t maxLength,
                     Refusal& why);
    // A site name: as Name, and usable as a directory name.
    static bool SiteName(const char* text, const char* field, const char* label, Refusal& why);
    // A site's console port that no other site (selfId: the site being changed, 0 for none) and
    // neither of the manager's own ports uses.
    static bool SitePortFree(std::uint16_t port, std::uint16_t selfId, const char* field,
                             const char* label, Refusal& why);
    // The manager's XML-RPC and web ports: different, and used by no site's console.
    static bool ManagerPortsFree(std::uint16_t rpcPort, std::uint16_t webPort, Refusal& why);

    // Longest site or group name a form may give.
    static constexpr std::size_t kMaxNameBytes = 64;
};
