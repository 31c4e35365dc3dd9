/*
 * Turns SettingsCheck results from the manager's web forms into a Refusal that names the form
 * variable and carries a Portuguese message with that field's label. FieldOf maps a setting to its
 * variable and label through a fixed table. Number parses and range-checks a value, and Name
 * screens text and applies the site or group name rule. Both report through Accepted, which uses
 * Text to build the message. Every refusal is made by the local Refuse, which fills the variable
 * and text and returns false, so each check can end with `return Refuse(...)`.
 */
#include "Manager/Web/FormCheck.h"

#include <cstdio>
#include <cstring>

namespace {

// The control characters of ISO-8859-1 above ASCII, where a browser puts characters of another
// charset (the euro sign, typographic quotes).
constexpr unsigned char kFirstC1 = 0x80;
constexpr unsigned char kLastC1 = 0x9F;

// An empty variable and label. It is used for settings missing from kFields and for refusals tied
// to no field, so their messages start with ": ".
constexpr FormCheck::Field kNoField{"", ""};

// The labels and variables of the manager's own forms.
constexpr struct {
    SettingsCheck::Field setting;
    FormCheck::Field field;
} kFields[] = {
    {SettingsCheck::kSiteId, {"OrvoId", "Identificador"}},
    {SettingsCheck::kSitePort, {"RpcPort", "Porta XML-RPC do console"}},
    {SettingsCheck::kSiteName, {"Name", "Nome"}},
    {SettingsCheck::kSiteGroup, {"Grupo", "Grupo"}},
    {SettingsCheck::kManagerRpcPort, {"RpcPort", "Porta XML-RPC"}},
    {SettingsCheck::kManagerWebPort, {"WebPort", "Porta do console web"}},
    {SettingsCheck::kGroupName, {"Nome", "Nome do grupo"}},
    {SettingsCheck::kLinkHost, {"Ip", "Endere\xE7o IP"}},
    {SettingsCheck::kSerialPort, {"PortSerial", "Porta serial"}},
    {SettingsCheck::kAdminPassword, {"Password", "Senha nova"}},
};

// Writes into a 512-byte buffer, so a longer result is cut short without any error. Callers cast
// every %lld argument to long long so that the variadic types match the format.
template <typename... Values>
std::string Format(const char* format, Values... values) {
    char line[512];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

// Shared by Latin1's check for character references and by Text's case for C1 control characters,
// so both give the user the same advice.
std::string NotLatin1(const char* label) {
    return Format(
        "%s: use s\xF3 letras do alfabeto latino (ISO-8859-1); o nome tem um caractere "
        "que o sistema n\xE3o guarda.",
        label);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Records the variable rather than the label, because the caller uses it to point at the input. It
// always returns false.
bool Refuse(FormCheck::Refusal& why, const FormCheck::Field& field, std::string text) {
    why.field = field.var;
    why.text = std::move(text);
    return false;
}

}  // namespace

// Uses a linear scan of the small table. Any setting not listed, such as kConfigFile, gets
// kNoField.
FormCheck::Field FormCheck::FieldOf(SettingsCheck::Field setting) {
    for (const auto& known : kFields) {
        if (known.setting == setting) return known.field;
    }
    return kNoField;
}

// If the text does not parse, the message uses RangeOf's bounds with the same wording as
// kOutOfRange, so "abc" and an out-of-range number read alike. On any refusal `value` is left
// untouched; it is written only after both checks pass.
bool FormCheck::Number(const char* text, SettingsCheck::Field setting, const Field& field,
                       std::int64_t& value, Refusal& why) {
    std::int64_t read = 0;
    if (!SettingsCheck::NumberFromText(text, read)) {
        const SettingsCheck::Range range = SettingsCheck::RangeOf(setting);
        return Refuse(
            why, field,
            Format("%s: informe um n\xFAmero de %lld a %lld.", field.label,
                   static_cast<long long>(range.low), static_cast<long long>(range.high)));
    }
    if (!Accepted(SettingsCheck::CheckRange(setting, read), field, why)) return false;
    value = read;
    return true;
}

// Looks up the field of the setting itself, for forms whose field matches the table.
bool FormCheck::Number(const char* text, SettingsCheck::Field setting, std::int64_t& value,
                       Refusal& why) {
    return Number(text, setting, FieldOf(setting), value, why);
}

// A null text passes here, and Name then leaves it to the name rule. The scan refuses "&#"
// followed by a digit or x/X, which is how a form carries a character its charset cannot hold. For
// example, "Caf&#8364;" is refused at the '&', while "A&B" passes because the next character is
// not '#'. Because && short-circuits, p[1] and p[2] are read only while the characters before them
// are not the terminator.
bool FormCheck::Latin1(const char* text, const Field& field, Refusal& why) {
    if (text == nullptr) return true;
    for (const char* p = text; *p != '\0'; ++p) {
        if (p[0] == '&' && p[1] == '#' && (IsDigit(p[2]) || p[2] == 'x' || p[2] == 'X')) {
            return Refuse(why, field, NotLatin1(field.label));
        }
    }
    return true;
}

// kGroupName selects CheckGroupName; any other setting is checked as a site name.
bool FormCheck::Name(const char* text, SettingsCheck::Field setting, Refusal& why) {
    const Field field = FieldOf(setting);
    if (!Latin1(text, field, why)) return false;
    return Accepted(setting == SettingsCheck::kGroupName ? SettingsCheck::CheckGroupName(text)
                                                         : SettingsCheck::CheckSiteName(text),
                    field, why);
}

bool FormCheck::Accepted(const SettingsCheck::Result& result, const Field& field, Refusal& why) {
    if (result.Ok()) return true;
    return Refuse(why, field, Text(result, field.label));
}

// Takes the field from the result itself, so an operation's refusal points at whichever input it
// names.
bool FormCheck::Accepted(const SettingsCheck::Result& result, Refusal& why) {
    return Accepted(result, FieldOf(result.field), why);
}

// `done` follows the 1/0 convention of the SiteTable operations. If the answer is 0 and the
// refusal is Ok, nothing says why, so a generic message with no field is given. Otherwise the
// refusal is marked as logged before its text is built.
bool FormCheck::Done(int done, const SettingsCheck::Result& refused, Refusal& why) {
    if (done != 0) return true;
    if (refused.Ok())
        return Refuse(why, kNoField,
                      "A mudan\xE7"
                      "a n\xE3o foi feita.");
    why.logged = true;
    return Accepted(refused, why);
}

// Used when two ports on the same form are equal, a case that has no SettingsCheck result. The
// label of the other port is given by the caller.
FormCheck::Refusal FormCheck::SamePort(const Field& field, std::int64_t port,
                                       const char* otherLabel) {
    Refusal why;
    Refuse(why, field,
           Format("%s: a porta %lld j\xE1 \xE9 a porta de %s.", field.label,
                  static_cast<long long>(port), otherLabel));
    return why;
}

// Each rule reads its own members. `value` holds the offending number, `otherId` and `otherName`
// the site, group, host or port in conflict, and `low` and `high` the limits. kUnnamedRule, and
// any rule with no case here, falls through to the checks after the switch.
std::string FormCheck::Text(const SettingsCheck::Result& result, const char* label) {
    const long long value = result.value;
    const char* other = result.otherName.c_str();
    switch (result.rule) {
        case SettingsCheck::kOutOfRange:
            return Format("%s: informe um n\xFAmero de %lld a %lld.", label,
                          static_cast<long long>(result.low), static_cast<long long>(result.high));
        case SettingsCheck::kIdUsed:
            return Format("%s: j\xE1 existe o site %lld \"%s\".", label,
                          static_cast<long long>(result.otherId), other);
        case SettingsCheck::kNoSuchSite:
            return Format("%s: n\xE3o existe o site %lld.", label, value);
        case SettingsCheck::kIsManagerRpcPort:
            return Format("%s: a porta %lld j\xE1 \xE9 a porta XML-RPC do gerenciador.", label,
                          value);
        case SettingsCheck::kIsManagerWebPort:
            return Format("%s: a porta %lld j\xE1 \xE9 a porta web do gerenciador.", label, value);
        case SettingsCheck::kIsSitePort:
            return Format("%s: a porta %lld j\xE1 \xE9 usada pelo site %lld \"%s\".", label, value,
                          static_cast<long long>(result.otherId), other);
        case SettingsCheck::kEmptyText:
            // An empty password gets its own wording; any other empty text is treated as a name.
            if (result.field == SettingsCheck::kAdminPassword) {
                return Format("%s: informe uma senha.", label);
            }
            return Format("%s: informe um nome.", label);
        case SettingsCheck::kLongText:
            return Format("%s: no m\xE1ximo %lld caracteres.", label,
                          static_cast<long long>(result.high));
        case SettingsCheck::kDotName:
        case SettingsCheck::kNameSeparator:
            return Format("%s: o nome n\xE3o pode conter \\ / : \" nem ser . ou ..", label);
        case SettingsCheck::kControlCharacter:
            // A character from 0x80 to 0x9F gets the same Latin-1 advice as a character reference.
            // Other control characters get the plain message.
            if (result.character >= kFirstC1 && result.character <= kLastC1) {
                return NotLatin1(label);
            }
            return Format("%s: o nome tem um caractere de controle.", label);
        case SettingsCheck::kNoSuchGroup:
            return Format("%s: o grupo %lld n\xE3o existe.", label, value);
        case SettingsCheck::kNoVisibleCharacter:
            return Format(
                "%s: o nome precisa de ao menos uma letra, d\xEDgito ou sinal "
                "vis\xEDvel.",
                label);
        case SettingsCheck::kLongDirectoryName:
            return Format(
                "%s: nome longo demais para o diret\xF3rio do site (%lld bytes no disco, "
                "no m\xE1ximo %lld).",
                label, value, static_cast<long long>(result.high));
        case SettingsCheck::kNoDirectory:
            return Format(
                "%s: o diret\xF3rio do site n\xE3o p\xF4"
                "de ser criado com este nome.",
                label);
        case SettingsCheck::kSiteRunning:
            return Format(
                "%s: o console do site est\xE1 rodando na porta %lld; pare-o antes de "
                "mudar a porta ou o nome.",
                label, value);
        case SettingsCheck::kGroupNameUsed:
            return Format("%s: j\xE1 existe o grupo %lld \"%s\".", label,
                          static_cast<long long>(result.otherId), other);
        case SettingsCheck::kNoFreeGroup:
            return Format(
                "%s: j\xE1 h\xE1 %lld grupos, o m\xE1ximo; remova um antes de criar outro.", label,
                static_cast<long long>(result.high));
        case SettingsCheck::kNotAHost:
            return Format("%s: \"%s\" n\xE3o \xE9 um endere\xE7o IPv4 nem um nome de host.", label,
                          other);
        case SettingsCheck::kNoSerialPort:
            return Format("%s: a porta \"%s\" n\xE3o existe nesta m\xE1quina.", label, other);
        // Breaks out to reach the configuration-file case and the general fallback below.
        case SettingsCheck::kUnnamedRule:
            break;
    }
    // The configuration file has no form field, so its message is a complete sentence with no
    // label.
    if (result.field == SettingsCheck::kConfigFile) {
        return "O arquivo de configura\xE7\xE3o n\xE3o p\xF4"
               "de ser gravado; nada foi mudado.";
    }
    // This is the fallback for any rule or field not handled above.
    return Format("%s: valor n\xE3o aceito.", label);
}
