#pragma once
// What the kernel and the applications may ask of the console program.

class ConsoleAppInterface {
public:
    virtual ~ConsoleAppInterface() = default;
    // The kernel asks the program to end (the argument is the site name, not used).
    virtual void Close(const char* /*name*/) {}
    // The exchange link went up or down, or the periodic report is due.
    virtual void SetLinkStatus(bool /*pabxUp*/) {}
};
