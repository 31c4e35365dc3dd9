#pragma once
// The kernel's first object and last to go: owner of the clock singleton, the parameter store
// and, at its end, of emptying the task registry.

class FirmWare {
public:
    FirmWare();
    ~FirmWare();
    FirmWare(const FirmWare&) = delete;
    FirmWare& operator=(const FirmWare&) = delete;
};
