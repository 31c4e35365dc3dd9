#pragma once
// Growable character string with a printf-like formatter of its own.
//
// The formatter knows: flags ' ', '#', '+' (pad texts on the left), '-' and a leading '0'; a width
// (numbers are capped at 12 characters); a precision, read and ignored; 'l'/'ll' (64-bit
// integers); and the conversions s, S, c, d, i, u, x, X, f (always four decimals) and p.
// Texts with a width are left-aligned unless a ' ', '#' or '+' flag is given. Any other character
// in a conversion, "%%" included, ends the formatting: the rest of the format is appended as it
// stands, from its '%'.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

class BString {
public:
    BString();
    BString(const char* text);  // NOLINT: implicit like the texts it stands for
    BString(const char* text, std::size_t n);
    // The `length` characters of `source` from `offset`, cut at the end of `source`.
    BString(const BString& source, std::size_t offset, std::size_t length);
    BString(const BString& other);  // a deep copy: the copy owns a buffer of its own
    BString(BString&& other) noexcept;
    virtual ~BString();

    BString& operator=(const BString& other);
    BString& operator=(BString&& other) noexcept;
    BString& operator=(const char* text);

    BString& operator+=(const BString& other);
    BString& operator+=(const char* text);
    BString& operator+=(char c);
    void Append(const char* text, std::size_t n);
    // Appends the number in decimal.
    void AppendInt(int value);
    // The string := the first n characters of `text` (fewer when it ends before); a null text
    // does nothing.
    void AssignN(const char* text, std::size_t n);

    std::uint32_t Length() const { return length_; }
    std::uint32_t GetLength() const { return length_; }
    bool IsEmpty() const { return length_ == 0; }
    void Empty();
    const char* c_str() const { return buffer_; }
    operator const char*() const { return buffer_; }  // NOLINT: used where texts are expected
    char operator[](std::size_t i) const { return i < length_ ? buffer_[i] : '\0'; }

    // Empties the string, then appends the formatted text.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    // out := the characters from `index` to the end when `fromIndex` is set, else empty.
    void Mid(BString& out, std::size_t index, bool fromIndex) const;
    // Replaces the first occurrence of `find` (not empty) by `with`; true when one was replaced.
    bool Replace(const char* find, const char* with);
    // Replace the first / every `from` character by `to`; nothing when either is '\0'.
    void ReplaceFirstChar(char from, char to);
    void ReplaceAllChars(char from, char to);
    // Index of the first `c` at or after `start`; -1 when there is none.
    int FindChar(std::size_t start, char c) const;

    // -1, 0 or 1 in byte order of unsigned characters; a null text gives -1.
    int Compare(const char* text) const;
    bool operator==(const char* text) const { return Compare(text) == 0; }
    bool operator==(const BString& other) const { return Compare(other.c_str()) == 0; }

private:
    void Reserve(std::size_t chars);

    char* buffer_;
    std::uint32_t length_ = 0;    // characters, without the terminating zero
    std::uint32_t capacity_ = 0;  // bytes of buffer_
};
