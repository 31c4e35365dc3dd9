#pragma once
// The lexer of the MIB module files: the whole file is read into memory (a file above
// kMaxFileBytes is refused) and scanned forwards.
//
//   comment      "--" to the end of the line
//   word         a letter or digit, then letters, digits, '_' and '-' (at most kMaxWordChars; a
//                longer word fails the read)
//   text         "..." (skipped as a whole, so its punctuation never counts)
//   punctuation  every other character that is not white space

#include <cstdint>
#include <string>

class MibReader {
public:
    static constexpr std::uint32_t kMaxWordChars = 99;
    static constexpr std::uint32_t kMaxFileBytes = 1024 * 1024;
    static constexpr std::uint16_t kNotFound = 0xFFFF;
    static constexpr int kEof = -1;

    MibReader() = default;
    virtual ~MibReader() = default;

    // Reads the whole file; false when it cannot be read or is too large.
    bool Open(const std::string& name);
    // Takes the text itself (tests, fuzzing).
    void OpenText(const std::string& text);
    void Close();
    bool Eof() const { return pos_ >= text_.size(); }
    // True once a word longer than kMaxWordChars was met.
    bool Failed() const { return failed_; }
    int GetChar();
    int PeekChar() const { return Eof() ? kEof : static_cast<unsigned char>(text_[pos_]); }

    // The next word, skipping white space, comments, texts and punctuation; false at the end of
    // the file or for a word that is too long.
    bool ReadWord(std::string& word);
    // The next word must be `word`.
    bool ExpectWord(const char* word);
    // The next punctuation character or letter/digit (not taken), skipping white space and
    // comments; kEof at the end.
    int NextSymbol();
    // The next symbol must be the punctuation `c`; it is taken.
    bool ExpectPunct(char c);
    // "::=".
    bool ExpectAssign();
    // A quoted text, skipped.
    bool SkipText();
    // Everything up to and including the next `c` outside texts and comments.
    bool SkipTo(char c);
    void SkipLine();
    // True when the rest of the current line, before any comment, holds `c` as its first
    // symbol (the line's white space skipped).
    bool NextOnLineIs(char c);
    // A decimal number, with an optional '-' sign, that fits 32 bits signed.
    bool ReadNumber(std::int64_t& value);

    // Index of `word` in the null-terminated table, kNotFound when absent.
    static std::uint16_t FindKeyword(const std::string& word, const char* const* table);

    static bool IsWordStart(int c);
    static bool IsWordChar(int c);

protected:
    // Skips white space and comments.
    void SkipSpace();

private:
    std::string text_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};
