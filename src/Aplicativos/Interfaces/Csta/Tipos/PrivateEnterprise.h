#pragma once
// The private enterprise number under which the console's private data is registered. The
// CSTA server sets it from its settings; both directions of the private data codec read it.
// The manufacturer object identifier is "iso.3.6.1.4.1." followed by the number.

#include <atomic>
#include <cstdint>
#include <string>

class PrivateEnterprise {
public:
    // The enterprise number of the console's SNMP tree.
    static constexpr std::uint32_t kDefaultArc = 500;

    static std::uint32_t Arc() { return arc_.load(std::memory_order_relaxed); }
    static void SetArc(std::uint32_t arc) { arc_.store(arc, std::memory_order_relaxed); }
    // "iso.3.6.1.4.1.<arc>", the text form the object identifier decoder produces.
    static std::string ManufacturerOid();

private:
    static std::atomic<std::uint32_t> arc_;
};
