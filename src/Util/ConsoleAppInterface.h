#pragma once
// What the kernel and the applications may ask of the console program.

#include <cstdint>

class ConsoleAppInterface {
public:
    virtual ~ConsoleAppInterface() = default;
    // The kernel asks the program to end (the argument is the site name, not used).
    virtual void Close(const char* /*name*/) {}
    // The exchange link went up or down, or the console started.
    virtual void SetLinkStatus(bool /*pabxUp*/) {}
    // The last link status is reported again every periodMs while no newer one comes; 0 ends
    // the repeats.
    virtual void RepeatLinkStatus(std::uint32_t /*periodMs*/) {}
};
