/*
 * Turns the words of an error trap into a code and a text, then formats them as the mail line.
 * FromTrap looks at the first word to choose between a bare text and a code followed by text.
 * Unpack reads the packed characters, and ValueText supplies a text for known values when the trap
 * carries none.
 */
#include "Aplicativos/Interfaces/Mail/AlarmError.h"

#include "MiddleWare/Vocabulario.h"

namespace {

bool Printable(std::uint8_t c) {
    // Printable bytes are 0x20 to 0x7E and 0xA0 and above; control bytes and 0x7F to 0x9F are not.
    return (c >= 0x20 && c < 0x7F) || c >= 0xA0;
}

// The characters of `count` words up to the first NUL, without the blanks at both ends.
std::string Unpack(const std::uint16_t* words, std::size_t count) {
    std::string text;
    // Each word holds two characters, low byte first; for example, 0x6241 gives "Ab". Reading
    // stops at a NUL, after count words, or at kMaxTextChars characters.
    for (std::size_t i = 0; i < 2 * count && text.size() < AlarmError::kMaxTextChars; ++i) {
        const auto c = static_cast<char>(i % 2 == 0 ? (words[i / 2] & 0xFF) : (words[i / 2] >> 8));
        if (c == '\0') break;
        text.push_back(c);
    }
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // A text made only of blanks becomes empty.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

const char* AlarmError::ValueText(std::uint16_t value) {
    switch (value) {
        case Trap::LINK_ERR_UART_OPEN:
            return "a porta serial do link com o PABX não pode ser aberta";
        case Trap::LINK_ERR_PASSWORD:
            return "o PABX recusou a senha do link";
        case Trap::LINK_ERR_TCP_CONNECT:
            return "a conexão TCP com o PABX falhou";
        case Trap::LINK_ERR_UART_INVALID:
            return "a porta serial do link com o PABX não é válida";
        default:
            return nullptr;
    }
}

AlarmError AlarmError::FromTrap(std::uint16_t origin, const std::uint16_t* data,
                                std::uint16_t words) {
    AlarmError error;
    // When there are no words, the origin is used as the code with the placeholder text.
    if (data == nullptr || words == 0) {
        error.code = origin;
        error.text = kNoText;
        return error;
    }
    // A single word is always treated as a value. Value 2000 is 0x07D0, whose high byte 0x07 is
    // not printable, so that shape is never read as text.
    const bool isText = words >= 2 && Printable(static_cast<std::uint8_t>(data[0] & 0xFF)) &&
                        Printable(static_cast<std::uint8_t>(data[0] >> 8));
    if (isText) {
        error.code = origin;
        error.text = Unpack(data, words);
    } else {
        // The first word is the code, and the words after it are its text.
        error.code = data[0];
        error.text = Unpack(data + 1, words - 1u);
        if (error.text.empty()) {
            const char* known = ValueText(error.code);
            // A value not in the table yields an empty text here, which the next step replaces
            // with the placeholder.
            error.text = known != nullptr ? known : "";
        }
    }
    if (error.text.empty()) error.text = kNoText;
    return error;
}

std::string AlarmError::Line() const {
    return "Erro " + std::to_string(code) + ": " + text;
}
