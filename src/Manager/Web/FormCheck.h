#pragma once
// The web console's side of checking a form: reading a field's text into a value, and wording a
// refusal for the page. The rules themselves (ranges, ports used twice, the characters a name
// may hold) are the manager's, in SettingsCheck; a refusal here names the form variable and its
// label on the page, and says in the pages' language what is wrong, so that the page can show it
// beside the values the user typed.
//
// Numbers are whole decimal numbers, never taken modulo anything. The pages are ISO-8859-1, so a
// browser sends a character that charset lacks as a character reference such as "&#321;"; such
// a text is refused here rather than stored as those characters.

#include <cstdint>
#include <string>

#include "Manager/SettingsCheck.h"

class FormCheck {
public:
    // Why a form was refused: the form variable and the text for the page. `logged` when the
    // manager refused the change and logged it itself (Done).
    struct Refusal {
        std::string field;
        std::string text;
        bool logged = false;
    };

    // A value on a form: the variable that carries it and its label on the page.
    struct Field {
        const char* var;
        const char* label;
    };

    // The field that carries a setting on the manager's pages (the sites', the groups' and the
    // settings' forms); {"", ""} for what no field carries.
    static Field FieldOf(SettingsCheck::Field setting);

    // The number in a field's text, within the setting's range. Null, empty, signs, spaces or
    // letters are refused, as is a number outside the range; `value` is set only when taken.
    static bool Number(const char* text, SettingsCheck::Field setting, const Field& field,
                       std::int64_t& value, Refusal& why);
    static bool Number(const char* text, SettingsCheck::Field setting, std::int64_t& value,
                       Refusal& why);
    // A text that holds no character reference (a character the pages' charset cannot carry).
    static bool Latin1(const char* text, const Field& field, Refusal& why);
    // A site or group name (kSiteName, kGroupName): Latin1, then the manager's rule for it.
    static bool Name(const char* text, SettingsCheck::Field setting, Refusal& why);

    // True for a result that fits; else false, and `why` words the refusal for `field` (by
    // default, the field of the setting refused).
    static bool Accepted(const SettingsCheck::Result& result, const Field& field, Refusal& why);
    static bool Accepted(const SettingsCheck::Result& result, Refusal& why);
    // True when the manager did a change; else false with its refusal worded (or a plain
    // "not done" when it gave none).
    static bool Done(int done, const SettingsCheck::Result& refused, Refusal& why);

    // One form's two fields that were given the same port.
    static Refusal SamePort(const Field& field, std::int64_t port, const char* otherLabel);

    // The page's text of a refusal, with the label of the field at fault.
    static std::string Text(const SettingsCheck::Result& result, const char* label);
};
