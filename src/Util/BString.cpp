/*
 * A growable char buffer on malloc that is always terminated, with its own printf-style formatter.
 * Every write goes through Append, which grows the buffer via Reserve and keeps buffer_[length_]
 * at zero. An assignment or append whose source lies inside the buffer copies that source first,
 * because Reserve may free the old memory. A moved-from string gets a fresh 16-byte buffer, so
 * buffer_ is never null. AppendFormatV interprets a limited set of conversions itself. From the
 * first conversion it cannot read, it writes the rest of the format verbatim.
 */
#include "Util/BString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr std::uint32_t kInitialBytes = 16;
// Integer fields are padded to at most this width, so %20d pads as %12d.
constexpr unsigned kMaxNumberWidth = 12;
constexpr unsigned kMaxDoubleChars = 30;
constexpr unsigned kMaxIntChars = 30;
// A %p conversion longer than 11 format characters, counted from '%' to 'p', prints
// kPointerFailure instead of being formatted.
constexpr std::size_t kMaxPointerConversion = 11;
// Room for the formatted pointer; snprintf cuts anything longer to 19 characters.
constexpr std::size_t kMaxPointerChars = 19;
constexpr const char* kPointerFailure = "EERRRRROO BSTRING";

char* NewBuffer(std::size_t bytes) {
    char* b = static_cast<char*>(std::malloc(bytes));
    // An allocation failure ends the process, so every method can assume a buffer.
    if (b == nullptr) std::abort();
    b[0] = '\0';
    return b;
}

}  // namespace

BString::BString() : buffer_(NewBuffer(kInitialBytes)), capacity_(kInitialBytes) {}

BString::BString(const char* text) : BString() {
    if (text != nullptr) Append(text, std::strlen(text));
}

BString::BString(const char* text, std::size_t n) : BString() {
    // Takes at most n characters and stops early at a zero inside them.
    if (text != nullptr) Append(text, ::strnlen(text, n));
}

BString::BString(const BString& source, std::size_t offset, std::size_t length) : BString() {
    // An offset at or past the end gives an empty string, and a length running past the end is
    // cut. For example, "hello" at offset 3 with length 10 gives "lo".
    if (offset < source.length_) {
        const std::size_t available = source.length_ - offset;
        Append(source.buffer_ + offset, length < available ? length : available);
    }
}

BString::BString(const BString& other) : BString() {
    Append(other.buffer_, other.length_);
}

BString::BString(BString&& other) noexcept
    : buffer_(other.buffer_), length_(other.length_), capacity_(other.capacity_) {
    // The source keeps a valid empty buffer, so its destructor and any later use still find one.
    other.buffer_ = NewBuffer(kInitialBytes);
    other.length_ = 0;
    other.capacity_ = kInitialBytes;
}

BString::~BString() {
    std::free(buffer_);
}

BString& BString::operator=(const BString& other) {
    if (this != &other) {
        // Copy assignment reuses the existing buffer and grows it only when the other text does
        // not fit.
        length_ = 0;
        buffer_[0] = '\0';
        Append(other.buffer_, other.length_);
    }
    return *this;
}

BString& BString::operator=(BString&& other) noexcept {
    if (this != &other) {
        std::free(buffer_);
        buffer_ = other.buffer_;
        length_ = other.length_;
        capacity_ = other.capacity_;
        other.buffer_ = NewBuffer(kInitialBytes);
        other.length_ = 0;
        other.capacity_ = kInitialBytes;
    }
    return *this;
}

BString& BString::operator=(const char* text) {
    if (text == buffer_) return *this;
    // A pointer into our own buffer is copied first, because clearing and refilling would
    // overwrite the text being read.
    if (text != nullptr && text >= buffer_ && text < buffer_ + capacity_) {
        // Assigning a piece of ourselves.
        BString copy(text);
        return *this = std::move(copy);
    }
    length_ = 0;
    buffer_[0] = '\0';
    if (text != nullptr) Append(text, std::strlen(text));
    return *this;
}

BString& BString::operator+=(const BString& other) {
    // s += s copies first, because Append may reallocate and free the buffer it reads from.
    if (&other == this) {
        BString copy(other);
        Append(copy.buffer_, copy.length_);
    } else {
        Append(other.buffer_, other.length_);
    }
    return *this;
}

BString& BString::operator+=(const char* text) {
    if (text != nullptr) {
        if (text >= buffer_ && text < buffer_ + capacity_) {
            BString copy(text);
            Append(copy.buffer_, copy.length_);
        } else {
            Append(text, std::strlen(text));
        }
    }
    return *this;
}

BString& BString::operator+=(char c) {
    // Appending the zero character does nothing, so length_ always matches the terminator's
    // position.
    if (c != '\0') Append(&c, 1);
    return *this;
}

void BString::Reserve(std::size_t chars) {
    // capacity_ counts the terminator, so chars characters need chars + 1 bytes.
    if (chars + 1 <= capacity_) return;
    // Growth doubles the capacity, or jumps to the need plus 16 when doubling falls short. For
    // example, capacity 16 with 40 characters needed gives 57 bytes.
    std::size_t bytes = capacity_ * 2;
    if (bytes < chars + 1) bytes = chars + 1 + kInitialBytes;
    char* b = NewBuffer(bytes);
    // Copies length_ + 1 bytes so that the terminator moves with the text.
    std::memcpy(b, buffer_, length_ + 1);
    std::free(buffer_);
    buffer_ = b;
    capacity_ = static_cast<std::uint32_t>(bytes);
}

void BString::Append(const char* text, std::size_t n) {
    if (text == nullptr || n == 0) return;
    Reserve(length_ + n);
    std::memcpy(buffer_ + length_, text, n);
    length_ += static_cast<std::uint32_t>(n);
    buffer_[length_] = '\0';
}

void BString::AppendInt(int value) {
    char text[kMaxIntChars + 1];
    const int n = std::snprintf(text, sizeof(text), "%d", value);
    if (n > 0) Append(text, static_cast<std::size_t>(n));
}

void BString::AssignN(const char* text, std::size_t n) {
    if (text == nullptr) return;
    BString copy(text, n);  // `text` may point into this string
    *this = std::move(copy);
}

// Only the fromIndex form copies anything: it yields the text from index to the end. An index at
// or past the end, or fromIndex false, leaves out empty. Mid into itself builds into a temporary
// first.
void BString::Mid(BString& out, std::size_t index, bool fromIndex) const {
    if (&out == this) {
        BString copy;
        Mid(copy, index, fromIndex);
        out = std::move(copy);
        return;
    }
    out.Empty();
    if (fromIndex && index < length_) out.Append(buffer_ + index, length_ - index);
}

bool BString::Replace(const char* find, const char* with) {
    // An empty find would match at the start, so it is refused; only the first occurrence is
    // replaced.
    if (find == nullptr || with == nullptr || find[0] == '\0') return false;
    const char* at = std::strstr(buffer_, find);
    if (at == nullptr) return false;
    const std::size_t before = static_cast<std::size_t>(at - buffer_);
    const std::size_t findLength = std::strlen(find);
    // The result is built from three pieces. For example, "a-b-c" with find "-" and with "+" gives
    // "a" + "+" + "b-c".
    BString result(buffer_, before);
    result += with;
    result.Append(at + findLength, length_ - before - findLength);
    *this = std::move(result);
    return true;
}

void BString::ReplaceFirstChar(char from, char to) {
    // A zero as either character is refused, because searching for it would match the terminator
    // and writing it would cut the text.
    if (from == '\0' || to == '\0') return;
    char* at = std::strchr(buffer_, from);
    if (at != nullptr) *at = to;
}

void BString::ReplaceAllChars(char from, char to) {
    if (from == '\0' || to == '\0') return;
    for (std::uint32_t i = 0; i < length_; ++i) {
        if (buffer_[i] == from) buffer_[i] = to;
    }
}

int BString::FindChar(std::size_t start, char c) const {
    // Answers the index of the first c at or after start, or -1; a start at or past the end gives
    // -1.
    if (c == '\0') return -1;
    for (std::size_t i = start; i < length_; ++i) {
        if (buffer_[i] == c) return static_cast<int>(i);
    }
    return -1;
}

void BString::Empty() {
    length_ = 0;
    buffer_[0] = '\0';
}

int BString::Compare(const char* text) const {
    // A null text counts as greater, so the answer is -1; otherwise strcmp's sign is reduced to
    // -1, 0 or 1.
    if (text == nullptr) return -1;
    const int c = std::strcmp(buffer_, text);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void BString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Format replaces the contents, whereas AppendFormat keeps them.
    Empty();
    AppendFormatV(format, args);
    va_end(args);
}

void BString::AppendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
}

namespace {

// Places the digits of `value` (in `base`) at the end of `field`, least significant first;
// answers where the digits begin.
char* Digits(char* end, unsigned long long value, unsigned base, bool upper) {
    // The do-while writes at least one digit, so 0 prints as "0".
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char* p = end;
    do {
        *--p = set[value % base];
        value /= base;
    } while (value != 0);
    return p;
}

}  // namespace

void BString::AppendFormatV(const char* format, va_list args) {
    if (format == nullptr) return;
    va_list ap;
    // Works on a copy of the list, so the caller's va_list is not consumed here.
    va_copy(ap, args);
    std::size_t i = 0;
    while (format[i] != '\0') {
        // Plain text up to the next '%' is appended in one run.
        if (format[i] != '%') {
            const char* run = format + i;
            std::size_t n = 0;
            while (run[n] != '\0' && run[n] != '%')
                ++n;
            Append(run, n);
            i += n;
            continue;
        }
        // start marks the '%', so a conversion that cannot be read can be written out verbatim
        // from there.
        const std::size_t start = i++;
        unsigned width = 0;
        char fill = 0;
        bool widthDigits = false;
        bool precision = false;
        int longs = 0;
        bool failed = false;
        bool done = false;
        // Flags, width digits, '.' and 'l' letters are consumed until a conversion letter ends the
        // loop or an unknown character fails it.
        while (!done && !failed) {
            const char k = format[i];
            switch (k) {
                case ' ':
                case '#':
                case '+':
                    // ' ', '#' and '+' all mean right-aligned space fill. A second flag of any of
                    // these four or '-' fails the conversion.
                    if (fill != 0) {
                        failed = true;
                    } else {
                        fill = ' ';
                    }
                    break;
                case '-':
                    if (fill != 0) {
                        failed = true;
                    } else {
                        fill = '-';
                    }
                    break;
                case '.':
                    precision = true;
                    break;
                case '0':
                    // Digits after '.' are read and ignored, so precision never reaches the output
                    // of the conversions handled here.
                    if (precision) break;
                    // A leading 0 is the zero-fill flag, and a later 0 multiplies the width by
                    // ten; a 0 that would make the width 100 or more fails the conversion. So %08d
                    // fills 8 wide, %10d has width 10 and %100d fails.
                    if (!widthDigits && fill == 0) {
                        fill = '0';
                    } else if (width * 10 >= 100) {
                        failed = true;
                    } else {
                        width *= 10;
                        widthDigits = true;
                    }
                    break;
                case '1':
                case '2':
                case '3':
                case '4':
                case '5':
                case '6':
                case '7':
                case '8':
                case '9':
                    if (precision) break;
                    // Width is kept in 8 bits. For example, %299s goes 2, 29, then 299 & 0xFF =
                    // 43.
                    width = (width * 10 + static_cast<unsigned>(k - '0')) & 0xFFu;
                    widthDigits = true;
                    break;
                case 'l':
                    // One or more l letters select 64-bit arguments for d, i, u, x and X.
                    ++longs;
                    break;
                case 's':
                case 'S': {
                    const char* text = va_arg(ap, const char*);
                    if (text == nullptr) text = "(null)";
                    const std::size_t len = std::strlen(text);
                    const std::size_t pad = width > len ? width - len : 0;
                    // Only space fill pads on the left. With '-', '0' or no flag the spaces come
                    // after the text, so %5s of "ab" gives "ab   ", the same as %-5s.
                    if (pad != 0 && fill == ' ') {
                        for (std::size_t p = 0; p < pad; ++p)
                            *this += ' ';
                        Append(text, len);
                    } else {
                        Append(text, len);
                        for (std::size_t p = 0; p < pad; ++p)
                            *this += ' ';
                    }
                    done = true;
                    break;
                }
                case 'c': {
                    const char c = static_cast<char>(va_arg(ap, int) & 0xFF);
                    Append(&c, 1);
                    done = true;
                    break;
                }
                case 'd':
                case 'i':
                case 'u':
                case 'x':
                case 'X': {
                    bool negative = false;
                    unsigned long long magnitude;
                    if (k == 'd' || k == 'i') {
                        long long v = longs > 0 ? va_arg(ap, long long) : va_arg(ap, int);
                        negative = v < 0;
                        // The magnitude is negated in unsigned arithmetic, so the smallest
                        // negative value also has a magnitude.
                        magnitude = negative ? 0ull - static_cast<unsigned long long>(v)
                                             : static_cast<unsigned long long>(v);
                    } else {
                        magnitude =
                            longs > 0 ? va_arg(ap, unsigned long long) : va_arg(ap, unsigned int);
                    }
                    char field[32];
                    char* end = field + sizeof(field);
                    char* p = Digits(end, magnitude, (k == 'x' || k == 'X') ? 16 : 10, k == 'X');
                    const unsigned w = width > kMaxNumberWidth ? kMaxNumberWidth : width;
                    // len counts the minus sign, so %05d of -42 pads 2 zeros and gives "-0042".
                    std::size_t len = static_cast<std::size_t>(end - p) + (negative ? 1 : 0);
                    const std::size_t pad = w > len ? w - len : 0;
                    if (fill == '0') {
                        if (negative) *this += '-';
                        for (std::size_t z = 0; z < pad; ++z)
                            *this += '0';
                        Append(p, static_cast<std::size_t>(end - p));
                    } else if (fill == '-') {
                        if (negative) *this += '-';
                        Append(p, static_cast<std::size_t>(end - p));
                        for (std::size_t z = 0; z < pad; ++z)
                            *this += ' ';
                    } else {
                        // Without a flag the padding goes before the sign, so %5d of -42 gives "
                        // -42", while %-5d gives "-42  ".
                        for (std::size_t z = 0; z < pad; ++z)
                            *this += ' ';
                        if (negative) *this += '-';
                        Append(p, static_cast<std::size_t>(end - p));
                    }
                    done = true;
                    break;
                }
                case 'f': {
                    // Every %f prints with four decimals, whatever width or precision was asked.
                    const double v = va_arg(ap, double);
                    char text[kMaxDoubleChars + 1];
                    std::snprintf(text, sizeof(text), "%.4f", v);
                    *this += text;
                    done = true;
                    break;
                }
                case 'p': {
                    void* v = va_arg(ap, void*);
                    // convLen counts the conversion from '%' to 'p', e.g. 4 for %08p.
                    const std::size_t convLen = i - start + 1;
                    if (convLen > kMaxPointerConversion) {
                        *this += kPointerFailure;
                    } else {
                        // Hand the platform's printf the conversion without its 'l' letters.
                        char conv[kMaxPointerConversion + 1];
                        std::size_t c = 0;
                        // 'l' letters are left out, while flags and width pass through to
                        // snprintf; for example, %lp becomes %p.
                        for (std::size_t j = start; j <= i; ++j) {
                            if (format[j] != 'l') conv[c++] = format[j];
                        }
                        conv[c] = '\0';
                        char text[kMaxPointerChars + 1];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
                        std::snprintf(text, sizeof(text), conv, v);
#pragma GCC diagnostic pop
                        *this += text;
                    }
                    done = true;
                    break;
                }
                default:
                    failed = true;
                    break;
            }
            // i moves past each character read, including the conversion letter.
            if (!failed) ++i;
        }
        // A conversion that cannot be read, such as %q or %--d, appends the whole rest of the
        // format unformatted from its '%' and ends formatting, so no later argument is consumed.
        if (failed) {
            *this += format + start;
            break;
        }
    }
    va_end(ap);
}
