#pragma once
// What the console takes as the exchange's address, the one rule for the console that stores it
// and the manager's pages that ask for it: a dotted IPv4 address (four numbers 0-255) or a host
// name (labels of letters, digits and '-', neither first nor last, each at most kMaxLabelChars,
// separated by dots), at most the field's length.

#include <cstddef>
#include <string_view>

class HostText {
public:
    static constexpr std::size_t kMaxLabelChars = 63;

    static bool IsHost(std::string_view text, std::size_t maxChars);
};
