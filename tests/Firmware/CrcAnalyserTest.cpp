/*
 * Tests CrcAnalyser, which is built from a preset number. Update takes one byte or a buffer and
 * returns the running value, Value reads that value, and Reset starts the calculation over. The
 * tests check each preset's value over "123456789", a zero result once a value's own CRC bytes are
 * fed back in, and Reset. They also compare preset 2 with Python's binascii.crc_hqx over random
 * blocks, passing data through temporary files and popen. The last test checks that analysers of
 * one preset share a single table.
 */
#include "Firmware/CrcAnalyser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Runs a new analyser of the given preset over the text and returns the final value.
std::uint32_t Crc(int preset, const std::string& text) {
    CrcAnalyser crc(preset);
    return crc.Update(reinterpret_cast<const std::uint8_t*>(text.data()),
                      static_cast<std::uint32_t>(text.size()));
}

TEST(CrcAnalyser, PresetsGiveTheirCatalogueCheckValues) {
    struct Case {
        int preset;
        std::uint32_t check;
        const char* name;
    };
    const Case cases[] = {
        {1, 0xCBF43926, "CRC-32"},
        {2, 0x29B1, "CRC-16/IBM-3740 (CCITT-FALSE)"},
        {3, 0x906E, "CRC-16/X-25"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Crc(c.preset, "123456789"), c.check) << c.name;
    }
}

TEST(CrcAnalyser, LinkCrcOverDataAndItsCrcHighByteFirstIsZero) {
    CrcAnalyser crc(CrcAnalyser::kPresetLink);
    const std::string digits = "123456789";
    const std::uint32_t value = crc.Update(reinterpret_cast<const std::uint8_t*>(digits.data()), 9);
    // The value is fed back in high byte first. After the low byte goes in, the register must read
    // zero.
    crc.Update(static_cast<std::uint8_t>(value >> 8));
    EXPECT_EQ(crc.Update(static_cast<std::uint8_t>(value & 0xFF)), 0u);
}

TEST(CrcAnalyser, ResetStartsAgain) {
    CrcAnalyser crc(2);
    crc.Update(0x55);
    crc.Reset();
    EXPECT_EQ(crc.Value(), 0xFFFFu);
    CrcAnalyser crc32(1);
    crc32.Update(0x55);
    crc32.Reset();
    EXPECT_EQ(crc32.Value(), 0u);  // init 0xFFFFFFFF xor 0xFFFFFFFF
}

// Python's binascii.crc_hqx(data, 0xFFFF) is the same CRC; compare on random data.
TEST(CrcAnalyser, LinkPresetMatchesPythonCrcHqxOnRandomData) {
    // The fixed seed gives the same 200 blocks on every run, so a mismatch can be reproduced.
    std::mt19937 rng(1234);
    std::vector<std::string> blocks;
    std::vector<std::uint32_t> ours;
    std::string script =
        "import binascii,sys\nfor line in sys.stdin.read().split():\n"
        "    print(binascii.crc_hqx(bytes.fromhex(line), 0xFFFF))\n";
    std::string input;
    for (int b = 0; b < 200; ++b) {
        // Block lengths run from 1 to 600 bytes, so no block is empty.
        const std::size_t n = 1 + rng() % 600;
        std::vector<std::uint8_t> data(n);
        for (auto& x : data)
            x = static_cast<std::uint8_t>(rng());
        CrcAnalyser crc(2);
        ours.push_back(crc.Update(data.data(), static_cast<std::uint32_t>(n)));
        char hex[3];
        for (auto x : data) {
            std::snprintf(hex, sizeof(hex), "%02x", x);
            input += hex;
        }
        input += '\n';
    }
    // mkstemp replaces the XXXXXX with a unique name and opens the file. The script and the input
    // each go in their own file.
    char scriptPath[] = "/tmp/orvo-crc-XXXXXX";
    const int fd = ::mkstemp(scriptPath);
    ASSERT_GE(fd, 0);
    std::FILE* f = ::fdopen(fd, "w");
    std::fputs(script.c_str(), f);
    std::fclose(f);
    char inputPath[] = "/tmp/orvo-crc-in-XXXXXX";
    const int fdIn = ::mkstemp(inputPath);
    ASSERT_GE(fdIn, 0);
    f = ::fdopen(fdIn, "w");
    std::fputs(input.c_str(), f);
    std::fclose(f);
    // The script reads whitespace-separated hex lines from stdin and prints one decimal value per
    // block, in the order sent. That matches the order of ours.
    const std::string command = std::string(ORVO_PYTHON) + " " + scriptPath + " < " + inputPath;
    std::FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<std::uint32_t> theirs;
    unsigned value = 0;
    while (std::fscanf(p, "%u", &value) == 1)
        theirs.push_back(value);
    // A non-zero status means the interpreter or the script failed, and then theirs may be short.
    EXPECT_EQ(::pclose(p), 0);
    ::unlink(scriptPath);
    ::unlink(inputPath);
    EXPECT_EQ(ours, theirs);
}

}  // namespace

namespace {

TEST(CrcAnalyser, AnalysersOfOnePresetShareOneTableBuiltOnce) {
    // The framers make an analyser per frame: the table must not be built again each time.
    for (const int preset : {0, 1, 2, 3, 4, 7, -1}) {
        SCOPED_TRACE(preset);
        CrcAnalyser a(preset);
        CrcAnalyser b(preset);
        EXPECT_EQ(&a.GetTable(), &b.GetTable());
    }
    // Every number outside the presets stands for the same one.
    EXPECT_EQ(&CrcAnalyser(7).GetTable(), &CrcAnalyser(-1).GetTable());
    // Different presets must not share a table.
    EXPECT_NE(&CrcAnalyser(2).GetTable(), &CrcAnalyser(3).GetTable());
}

}  // namespace
