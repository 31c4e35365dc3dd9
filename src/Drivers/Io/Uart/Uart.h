#pragma once
// The console's serial port: one reading thread and one writing thread may use it at once; Open
// and Close wait until neither is inside the device.

#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <string>

#include "Platform/SerialPort.h"
#include "Util/BString.h"

// The port setting as the serial bridge server keeps it: {u32 speed; char port name[52]}, 28
// words, the speed's low word first.
struct UartSetting {
    static constexpr std::uint32_t kWords = 28;
    static constexpr std::uint32_t kNameChars = 52;
    static constexpr std::uint32_t kDefaultSpeed = 57600;

    std::uint32_t speed = kDefaultSpeed;
    std::string name = "COM1";

    // Reads a setting of up to 28 words; the name stops at its first zero or at 52 characters.
    static UartSetting FromWords(const std::uint16_t* words, std::uint32_t count);
    void ToWords(std::uint16_t (&words)[kWords]) const;
};

class Uart {
public:
    static constexpr std::uint32_t kDefaultBaud = 57600;
    static constexpr int kDefaultStopBits = 2;
    static constexpr std::uint32_t kReopenPauseMs = 500;
    static constexpr int kWriteWaitMs = 3000;
    static constexpr std::uint32_t kWritePauseMs = 2;
    static constexpr int kMaxWrites = 32;

    explicit Uart(std::uint32_t timeoutMs = 0) : timeout_(timeoutMs) {}
    virtual ~Uart();
    Uart(const Uart&) = delete;
    Uart& operator=(const Uart&) = delete;

    // The pause before Open opens the port (kReopenPauseMs unless set), for the whole process;
    // tests that open lines again and again shorten it.
    static void SetReopenPauseMs(std::uint32_t ms) { reopenPauseMs_.store(ms); }

    // Closes the port, pauses, opens the named port with the setting's speed and `stopBits`.
    bool Open(const UartSetting& setting);
    bool OpenPort(const char* name);
    void Close();
    // True when the name (or the current device's name when none is given) is a serial port of
    // this machine.
    bool IsValidPort(const char* name = nullptr) const;
    bool IsOpen() const { return open_.load(); }

    // Results of ReadByte besides a byte.
    static constexpr int kNotOpen = -1;   // the port is not open, or was closed meanwhile
    static constexpr int kTimedOut = -2;  // nothing arrived within the time-out
    static constexpr int kFailed = -3;    // the open port failed (its device is gone)

    // The byte (0 to 255), or kNotOpen, kTimedOut or kFailed.
    int ReadByte();
    // The bytes that have come, up to n (at least one, waiting up to the time-out): their count,
    // or kNotOpen, kTimedOut or kFailed.
    long ReadSome(std::uint8_t* buffer, std::uint32_t n);
    // True only when exactly n bytes were read within the time-out.
    bool Read(std::uint8_t* buffer, std::uint32_t n);
    bool Write(const std::uint8_t* bytes, std::uint32_t n);

    // A non-zero speed is applied to the line; the recorded speed takes the value either way.
    void SetBaud(std::uint32_t speed);
    // 1 selects one stop bit, any other value two.
    void SetStopBits(int n);
    std::uint32_t GetBaud() const { return baud_.load(); }
    int GetStopBits() const { return stopBits_.load(); }
    const BString& Device() const { return device_; }
    std::uint32_t Timeout() const { return timeout_; }

private:
    static inline std::atomic<std::uint32_t> reopenPauseMs_{kReopenPauseMs};

    std::uint32_t timeout_;
    std::atomic<bool> open_{false};
    std::atomic<std::uint32_t> baud_{kDefaultBaud};
    std::atomic<int> stopBits_{kDefaultStopBits};
    BString device_;
    std::string portName_;
    mutable std::shared_mutex portLock_;
    platform::SerialPort port_;
};
