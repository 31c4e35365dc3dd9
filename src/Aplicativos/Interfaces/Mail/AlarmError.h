#pragma once
// The error that an error trap (TRAP_ERROR) of the console reports, read from the trap's words in
// each of the shapes the console's applications send:
//
//   {value}          one word: an error value (the exchange link's 2000 to 2003), its text
//                    from the table of ValueText;
//   {text ...}       a text, two characters a word, low byte first, up to its NUL (the tool
//                    servers' refused logins): its code is the id of the application that sent
//                    it, so that an alarm recipient can select it by that id;
//   {code, text ...} an error code and its text (an empty text takes ValueText's).
//
// The words are a text when the first one holds two printable characters: an error code below
// 0x2020 never does. Every alarm mail names its error as Line() gives it: "Erro <code>: <text>".

#include <cstddef>
#include <cstdint>
#include <string>

class AlarmError {
public:
    // The longest text kept from a trap.
    static constexpr std::size_t kMaxTextChars = 512;
    static constexpr const char* kNoText = "(sem descrição)";

    std::uint16_t code = 0;
    std::string text;

    static AlarmError FromTrap(std::uint16_t origin, const std::uint16_t* data,
                               std::uint16_t words);
    // "Erro <code>: <text>".
    std::string Line() const;
    // The text of an error value that comes without one; null for a value not in the table.
    static const char* ValueText(std::uint16_t value);
};
