#pragma once
// The clock singleton of the firmware layer. It holds nothing: the machine's clock is read
// through Clock.

class RTC {
public:
    static RTC& Instance();
    static void Destroy();
    static bool Exists();

private:
    RTC() = default;
};
