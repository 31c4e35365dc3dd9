/*
 * Implements the MIB lexer over a text held whole in memory, with a single forward cursor pos_.
 * Open reads the file in chunks and passes the text to OpenText, which resets the cursor and the
 * failed flag. Each reading method first calls SkipSpace to pass white space and '--' comments,
 * then advances pos_ only over what it takes. NextSymbol, PeekChar and NextOnLineIs look ahead
 * without consuming, so the parser can choose a branch before committing to ExpectWord or
 * ExpectPunct.
 */
#include "Aplicativos/Interfaces/Snmp/MibReader.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Platform/FileSystem.h"

namespace {
constexpr std::size_t kReadChunk = 4096;
constexpr std::int64_t kMinNumber = -2147483648LL;
constexpr std::int64_t kMaxNumber = 4294967295LL;
}  // namespace

bool MibReader::Open(const std::string& name) {
    Close();
    std::FILE* f = platform::FileSystem::Open(name, "rb");
    if (f == nullptr) return false;
    std::string text;
    std::vector<char> chunk(kReadChunk);
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), f);
        if (n == 0) break;
        // Checked before appending, so a file of exactly kMaxFileBytes is accepted and any larger
        // one is refused without keeping its text.
        if (text.size() + n > kMaxFileBytes) {
            ok = false;
            break;
        }
        text.append(chunk.data(), n);
    }
    if (std::ferror(f)) ok = false;
    std::fclose(f);
    if (!ok) return false;
    OpenText(text);
    return true;
}

void MibReader::OpenText(const std::string& text) {
    text_ = text;
    pos_ = 0;
    failed_ = false;
}

// Close leaves failed_ as it is; only OpenText clears it.
void MibReader::Close() {
    text_.clear();
    pos_ = 0;
}

int MibReader::GetChar() {
    if (Eof()) return kEof;
    return static_cast<unsigned char>(text_[pos_++]);
}

bool MibReader::IsWordStart(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool MibReader::IsWordChar(int c) {
    return IsWordStart(c) || c == '_' || c == '-';
}

void MibReader::SkipSpace() {
    while (!Eof()) {
        const char c = text_[pos_];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            ++pos_;
        } else if (c == '-' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '-') {
            SkipLine();
        } else {
            return;
        }
    }
}

void MibReader::SkipLine() {
    while (!Eof() && text_[pos_] != '\n')
        ++pos_;
    if (!Eof()) ++pos_;
}

bool MibReader::SkipText() {
    SkipSpace();
    if (PeekChar() != '"') return false;
    ++pos_;
    while (!Eof()) {
        // No escape is recognised: the first closing quote ends the text, and a text with no
        // closing quote returns false at the end of the buffer.
        if (text_[pos_++] == '"') return true;
    }
    return false;
}

bool MibReader::ReadWord(std::string& word) {
    word.clear();
    for (;;) {
        SkipSpace();
        const int c = PeekChar();
        if (c == kEof) return false;
        if (c == '"') {
            if (!SkipText()) return false;
            continue;
        }
        if (IsWordStart(c)) break;
        // Punctuation before a word is passed over, so ReadWord fails only at the end of the text,
        // on an unterminated text or on an overlong word.
        ++pos_;
    }
    while (!Eof() && IsWordChar(PeekChar())) {
        // "--" inside a word starts a comment.
        if (text_[pos_] == '-' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '-') break;
        // Setting failed_ lets the caller tell an overlong word from the end of the file, since
        // both return false.
        if (word.size() == kMaxWordChars) {
            failed_ = true;
            return false;
        }
        word += text_[pos_++];
    }
    return true;
}

bool MibReader::ExpectWord(const char* word) {
    std::string w;
    return ReadWord(w) && w == word;
}

int MibReader::NextSymbol() {
    SkipSpace();
    return PeekChar();
}

bool MibReader::ExpectPunct(char c) {
    if (NextSymbol() != static_cast<unsigned char>(c)) return false;
    ++pos_;
    return true;
}

bool MibReader::ExpectAssign() {
    // The second and third characters are read directly with no SkipSpace, so white space or a
    // comment inside "::=" makes it fail.
    return ExpectPunct(':') && PeekChar() == ':' && GetChar() == ':' && PeekChar() == '=' &&
           GetChar() == '=';
}

bool MibReader::SkipTo(char c) {
    for (;;) {
        SkipSpace();
        const int next = PeekChar();
        if (next == kEof) return false;
        if (next == '"') {
            if (!SkipText()) return false;
            continue;
        }
        ++pos_;
        if (next == static_cast<unsigned char>(c)) return true;
    }
}

bool MibReader::NextOnLineIs(char c) {
    // Scans a copy of the cursor, so nothing is consumed. A newline stops the scan and gives
    // false.
    std::size_t p = pos_;
    while (p < text_.size() && (text_[p] == ' ' || text_[p] == '\t' || text_[p] == '\r'))
        ++p;
    return p < text_.size() && text_[p] == c;
}

bool MibReader::ReadNumber(std::int64_t& value) {
    SkipSpace();
    bool negative = false;
    if (PeekChar() == '-') {
        negative = true;
        ++pos_;
    }
    if (Eof() || !(text_[pos_] >= '0' && text_[pos_] <= '9')) return false;
    std::int64_t v = 0;
    while (!Eof() && text_[pos_] >= '0' && text_[pos_] <= '9') {
        v = v * 10 + (text_[pos_++] - '0');
        // Checked at every digit, so a long run of digits stops before v can overflow; the sign is
        // then applied and the lower bound checked.
        if (v > kMaxNumber) return false;
    }
    value = negative ? -v : v;
    return value >= kMinNumber;
}

std::uint16_t MibReader::FindKeyword(const std::string& word, const char* const* table) {
    for (std::uint16_t i = 0; table[i] != nullptr; ++i) {
        if (word == table[i]) return i;
    }
    return kNotFound;
}
