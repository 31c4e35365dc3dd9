// The port listing over a directory of port links: ptys stand for serial ports, plain files for
// names that are not serial ports.
#include "Drivers/Io/Uart/GetCommPorts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/SerialPort.h"

namespace {

// Builds a temporary directory holding COM1 to COM kLastPort: COM3, COM5 and COM6 are links to pty
// slaves that can be opened as serial ports, and the rest are plain files.
class PortDirectory {
public:
    PortDirectory() {
        char pattern[] = "/tmp/orvo-ports-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        for (int n = 1; n <= GetCommPorts::kLastPort; ++n) {
            const std::string link = dir_ + "/COM" + std::to_string(n);
            if (n == 3 || n == 5 || n == 6) {
                const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
                ::grantpt(master);
                ::unlockpt(master);
                // The masters stay open for the object's life, so the slave ends remain openable;
                // the destructor closes them.
                masters_.push_back(master);
                ::symlink(::ptsname(master), link.c_str());
            } else {
                ::close(::open(link.c_str(), O_CREAT | O_WRONLY, 0600));
            }
        }
        // Serial port names are resolved in this directory from here on, until the destructor
        // resets it to empty.
        platform::SerialPort::SetLinkDirectory(dir_);
    }
    ~PortDirectory() {
        platform::SerialPort::SetLinkDirectory("");
        for (int m : masters_)
            ::close(m);
        std::filesystem::remove_all(dir_);
    }

private:
    std::string dir_;
    std::vector<int> masters_;
};

std::vector<std::uint16_t> List(const char* inUse, bool flag) {
    // Runs one listing task to completion, polling up to 500 times 10 ms, and returns its answer
    // words.
    GetCommPorts task(10117, inUse, flag);
    task.Start();
    for (int i = 0; i < 500 && !task.HasFinished(); ++i)
        Task::Sleep(10);
    task.Stop();
    return std::vector<std::uint16_t>(task.Answer(), task.Answer() + task.AnswerWords());
}

TEST(GetCommPorts, ListsOpenablePortsAndThePortInUse) {
    PortDirectory ports;
    platform::SerialPort held;  // another program holds COM6
    // Holding COM6 open keeps it out of the listings below until it is closed.
    ASSERT_TRUE(held.Open("COM6", 57600, 1));
    struct Case {
        const char* inUse;
        bool flag;
        std::vector<std::uint16_t> answer;
        const char* why;
    };
    const Case cases[] = {
        {"COM3", true, {1, 3, 5}, "COM3 in use is listed without being opened"},
        {"COM3", false, {1, 3, 5}, "no client: COM3 is opened and listed"},
        {"COM10", true, {1, 1, 3, 5}, "COM10 in use counts as port 1"},
        {"COM7", true, {1, 3, 5, 7}, "a port in use is listed even if it cannot be opened"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(List(c.inUse, c.flag), c.answer) << c.why;
    held.Close();
    // Once released, COM6 can be opened and is listed again.
    EXPECT_EQ(List("COM3", true), (std::vector<std::uint16_t>{1, 3, 5, 6}));
}

}  // namespace
