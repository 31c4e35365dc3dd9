#pragma once
// Serial lines on termios, and the one mapping from the exchange-style port names ("COM1",
// "COM2", ...) to devices, shared by the console's link and the manager's port list.
//
// A name is "COM" and a number from 1 to kMaxPortNumber, nothing else. With a link directory it
// maps to the entry of that name there (a symbolic link such as COM3 -> /dev/ttyUSB0, or a pty in
// tests), and a name the directory lacks is no line; without one, to /dev/ttyS<n-1>. The link
// directory is set with SetLinkDirectory, or taken from the environment variable
// ORVO_SERIAL_LINKS. Any other name is refused, and a path that is not a terminal device is never
// kept open.
//
// A line is opened raw: 8 data bits, no parity, 1 or 2 stop bits, no hardware or software flow
// control (XON/XOFF bytes pass as data), DTR and RTS off, non-blocking with reads and writes
// waiting through poll. It is exclusive: an advisory lock (flock) plus TIOCEXCL.

#include <cstdint>
#include <string>

namespace platform {

class SerialPort {
public:
    static constexpr int kMaxPortNumber = 256;
    static constexpr int kReadTimeout = -2;  // ReadByte: nothing arrived in time
    static constexpr int kReadClosed = -1;   // ReadByte: the line is closed or failed
    static constexpr const char* kLinkDirectoryVariable = "ORVO_SERIAL_LINKS";

    SerialPort() = default;
    ~SerialPort() { Close(); }
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // The port number of a valid name ("COM7" -> 7), or 0.
    static int PortNumber(const std::string& name);
    // The device behind a port name; false for a name that is not a port name.
    static bool DevicePath(const std::string& name, std::string& path);
    // True when the name maps to a terminal device of this machine.
    static bool IsSerialPort(const std::string& name);
    static void SetLinkDirectory(const std::string& directory);
    static std::string LinkDirectory();

    // Opens the named port exclusively and applies the line settings. False (with errno kept)
    // when the name is not a port, the device cannot be opened or locked, or is not a terminal.
    bool Open(const std::string& name, std::uint32_t baud, int stopBits);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // Speed and stop bits (1, or 2 for any other value); false for a speed termios lacks.
    bool SetLine(std::uint32_t baud, int stopBits);
    // A byte (0..255), kReadTimeout when none came within timeoutMs, kReadClosed on failure.
    int ReadByte(int timeoutMs);
    // The bytes the line holds, up to n, once at least one came within timeoutMs: their count,
    // or kReadTimeout, or kReadClosed on failure.
    long Read(std::uint8_t* bytes, std::uint32_t n, int timeoutMs);
    // Writes what it can within timeoutMs; answers the count written, or -1 on failure.
    long Write(const std::uint8_t* bytes, std::uint32_t n, int timeoutMs);
    // Drops what is pending in both directions.
    void Flush();
    const std::string& Device() const { return device_; }

private:
    int fd_ = -1;
    std::string device_;
};

}  // namespace platform
