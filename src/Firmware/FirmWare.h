#pragma once
// The kernel's first object and last to go: owner of the clock singleton, the parameter store
// (DataBank with its "HD" task) and, at its end, of emptying the task registry.

#include <memory>

class DataBank;

class FirmWare {
public:
    FirmWare();
    ~FirmWare();
    FirmWare(const FirmWare&) = delete;
    FirmWare& operator=(const FirmWare&) = delete;

private:
    std::unique_ptr<DataBank> dataBank_;
};
