#pragma once
// What the value type raises on a wrong-kind access or a value it cannot write. The text is the
// whole message; the server turns it into a fault, the client into a failed call.

#include <stdexcept>
#include <string>

class XmlRpcError : public std::runtime_error {
public:
    explicit XmlRpcError(const std::string& text) : std::runtime_error(text) {}
};
