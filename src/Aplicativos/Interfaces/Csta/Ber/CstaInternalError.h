#pragma once
// Thrown by an encoder asked to write a CHOICE that has no alternative chosen; the text names
// what was missing and goes to the log of whoever started the encoding.

#include <string>

class CstaInternalError {
public:
    explicit CstaInternalError(const char* text) : text_(text == nullptr ? "" : text) {}
    const char* Text() const { return text_.c_str(); }

private:
    std::string text_;
};
