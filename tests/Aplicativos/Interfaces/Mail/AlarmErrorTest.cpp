// The error an error trap reports, in each shape the console's applications send it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Mail/AlarmError.h"

namespace {

using Words = std::vector<std::uint16_t>;

// The text two characters a word, low byte first, NUL-ended.
Words Text(const std::string& text) {
    // (n + 2) / 2 words leave room for the NUL. For example, "abc" gives 2 words, 0x6261 and
    // 0x0063, where the high zero byte ends the text; "abcd" gives 3 words, the last all zero.
    Words w((text.size() + 2) / 2, 0);
    for (std::size_t i = 0; i < text.size(); ++i)
        w[i / 2] |=
            static_cast<std::uint16_t>(static_cast<unsigned char>(text[i]) << (8 * (i % 2)));
    return w;
}

// Takes the first part by value, so appending builds the result without touching the caller's
// words.
Words Join(Words a, const Words& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(AlarmError, EveryShapeOfTrapGivesACodeAndAText) {
    struct Case {
        const char* why;
        std::uint16_t origin;
        Words words;
        const char* line;
    };
    // When no code word comes first, the code falls back to the trap's origin, as in 10100 or
    // 10999 for no words. The missing-NUL case {0x6261, 0x6463} decodes low byte first to "abcd"
    // and ends at the last word.
    const std::vector<Case> cases = {
        {"a text alone takes its sender's id", 10100,
         Text(" Senha ou Usuario invalido ao conectar programador"),
         "Erro 10100: Senha ou Usuario invalido ao conectar programador"},
        {"a value alone takes the table's text",
         10204,
         {2002},
         "Erro 2002: a conexão TCP com o PABX falhou"},
        {"a value and an empty text",
         10204,
         {2001, 0},
         "Erro 2001: o PABX recusou a senha do link"},
        {"a code and its text", 10999, Join({7}, Text("Falha no link")), "Erro 7: Falha no link"},
        {"a code of no table without text", 10999, {4321}, "Erro 4321: (sem descrição)"},
        {"no words at all", 10999, {}, "Erro 10999: (sem descrição)"},
        {"a text without its NUL", 10100, {0x6261, 0x6463}, "Erro 10100: abcd"},
    };
    for (const auto& c : cases) {
        const AlarmError error =
            AlarmError::FromTrap(c.origin, c.words.empty() ? nullptr : c.words.data(),
                                 static_cast<std::uint16_t>(c.words.size()));
        EXPECT_EQ(error.Line(), c.line) << c.why;
    }
}

TEST(AlarmError, ALongTextIsCut) {
    // Code 7 followed by a 5000-character text; FromTrap keeps exactly kMaxTextChars of it.
    const Words w = Join({7}, Text(std::string(5000, 'a')));
    const AlarmError error =
        AlarmError::FromTrap(10999, w.data(), static_cast<std::uint16_t>(w.size()));
    EXPECT_EQ(error.text.size(), AlarmError::kMaxTextChars);
}

}  // namespace
