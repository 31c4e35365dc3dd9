/*
 * Converts between raw bytes and the spaced, uppercase hex text that the SNMP tests and tools
 * print and read. SnmpHex writes two digits per byte, with single spaces between bytes. SnmpBytes
 * reads digits back in pairs.
 */
#pragma once
// Hex helpers of the SNMP tests and tools.

#include <cstdint>
#include <string>
#include <vector>

inline std::string SnmpHex(const std::uint8_t* p, std::size_t n) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        if (i != 0) out += ' ';
        // High nibble first, so byte 0xA5 becomes "A5".
        out += kDigits[p[i] >> 4];
        out += kDigits[p[i] & 15];
    }
    return out;
}

inline std::string SnmpHex(const std::vector<std::uint8_t>& v) {
    return SnmpHex(v.data(), v.size());
}

// Spaces and other non-hex characters are skipped.
inline std::vector<std::uint8_t> SnmpBytes(const std::string& hex) {
    std::vector<std::uint8_t> out;
    int high = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        // A trailing unpaired digit is dropped, so "ABC" yields the single byte 0xAB.
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}
