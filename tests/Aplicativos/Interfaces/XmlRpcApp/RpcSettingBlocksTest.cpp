// The blocks the console's methods write: their layouts, and the values they refuse instead of
// cutting or wrapping.

#include "Aplicativos/Interfaces/XmlRpcApp/RpcSettingBlocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::uint16_t>;

// Characters are packed two per word, with the first of each pair in the low byte, and a zero byte
// ends the text. "abc" gives 0x6261, then 0x0063 with 'c' low and the terminator high. The empty
// text gives one zero word.
TEST(RpcSettingBlocks, PasswordIsTheTextAndAZeroByteInWholeWords) {
    Words out;
    ASSERT_TRUE(RpcSettingBlocks::PasswordBlock("", out));
    EXPECT_EQ(out, (Words{0}));
    ASSERT_TRUE(RpcSettingBlocks::PasswordBlock("6092", out));
    EXPECT_EQ(out, (Words{0x3036, 0x3239, 0}));
    ASSERT_TRUE(RpcSettingBlocks::PasswordBlock("abc", out));
    EXPECT_EQ(out, (Words{0x6261, 0x0063}));
    // Fifteen characters plus the zero byte make 16 bytes, or eight words, the last holding the
    // fifteenth 'x' and the terminator. Sixteen characters leave no room for it and are refused
    // below.
    ASSERT_TRUE(RpcSettingBlocks::PasswordBlock(std::string(15, 'x'), out));
    EXPECT_EQ(out.size(), 8u);
    EXPECT_EQ(out[7], 0x0078);
    // Longer than the field, or with a zero byte inside: refused, the block untouched.
    out = {1};
    EXPECT_FALSE(RpcSettingBlocks::PasswordBlock(std::string(16, 'x'), out));
    EXPECT_FALSE(RpcSettingBlocks::PasswordBlock(std::string("a\0b", 3), out));
    EXPECT_EQ(out, (Words{1}));
}

TEST(RpcSettingBlocks, LinkBlocksHoldTheirFieldsIn28Words) {
    Words out;
    // The serial speed takes the first two words, low half first: 115200 is 0x1C200, so word 0 is
    // 0xC200 and word 1 is 1. The port name starts at word 2.
    ASSERT_TRUE(RpcSettingBlocks::SerialBlock("COM3", 115200, out));
    ASSERT_EQ(out.size(), 28u);
    EXPECT_EQ(out[0], 115200 & 0xFFFF);
    EXPECT_EQ(out[1], 115200 >> 16);
    EXPECT_EQ(out[2], 0x4F43);  // "CO"
    EXPECT_EQ(out[3], 0x334D);  // "M3"
    EXPECT_EQ(RpcSettingBlocks::Text(out, 2, RpcSettingBlocks::kComPortChars), "COM3");
    // Words 2 to 27 give 52 bytes. Forty-nine characters plus the zero byte reach word 26 and
    // leave word 27 zero, while 50 characters are refused.
    ASSERT_TRUE(RpcSettingBlocks::SerialBlock(std::string(49, 'c'), 1, out));
    EXPECT_EQ(out[26], 0x0063);  // the 49th character and its zero byte
    EXPECT_EQ(out[27], 0);

    // The TCP port takes word 0 alone, so ports above 65535 cannot be stored. The host text fills
    // words 1 to 27, which is 54 bytes.
    ASSERT_TRUE(RpcSettingBlocks::EthernetBlock("10.0.0.7", 61000, out));
    ASSERT_EQ(out.size(), 28u);
    EXPECT_EQ(out[0], 61000);
    EXPECT_EQ(RpcSettingBlocks::Text(out, 1, 2 * out.size()), "10.0.0.7");
    // Fifty 'h' plus ".br" make 53 characters, the longest text that still leaves room for the
    // zero byte in the high half of word 27.
    const std::string longest = std::string(50, 'h') + ".br";
    ASSERT_TRUE(RpcSettingBlocks::EthernetBlock(longest, 1, out));
    EXPECT_EQ(RpcSettingBlocks::Text(out, 1, 2 * out.size()), longest);
    EXPECT_EQ(out[27] >> 8, 0);  // the text stays zero-terminated
}

TEST(RpcSettingBlocks, RefusesWhatDoesNotFit) {
    struct Case {
        const char* why;
        bool accepted;
    };
    Words out;
    // Each call runs while the array is built, and its result is kept with a reason. The loop
    // below expects every case to be refused, so an accepted case names itself in the failure
    // message.
    const Case cases[] = {
        {"port 0", RpcSettingBlocks::PortBlock(0, out)},
        {"port 70000 would become 4464", RpcSettingBlocks::PortBlock(70000, out)},
        {"negative port", RpcSettingBlocks::PortBlock(-1, out)},
        {"switch 65536 would become 0", RpcSettingBlocks::SwitchBlock(65536, out)},
        {"negative switch", RpcSettingBlocks::SwitchBlock(-1, out)},
        {"speed 0", RpcSettingBlocks::SerialBlock("COM1", 0, out)},
        {"negative speed", RpcSettingBlocks::SerialBlock("COM1", -9600, out)},
        {"port name of 50", RpcSettingBlocks::SerialBlock(std::string(50, 'c'), 9600, out)},
        {"empty port name", RpcSettingBlocks::SerialBlock("", 9600, out)},
        {"address of 54", RpcSettingBlocks::EthernetBlock(std::string(54, 'h'), 1, out)},
        {"address port 65536", RpcSettingBlocks::EthernetBlock("10.0.0.1", 65536, out)},
        {"empty address", RpcSettingBlocks::EthernetBlock("", 1, out)},
        {"octet above 255", RpcSettingBlocks::EthernetBlock("10.0.0.256", 1, out)},
        {"three octets", RpcSettingBlocks::EthernetBlock("10.0.1", 1, out)},
        {"blank in a name", RpcSettingBlocks::EthernetBlock("pabx one", 1, out)},
        {"path in a name", RpcSettingBlocks::EthernetBlock("../etc", 1, out)},
        {"empty label", RpcSettingBlocks::EthernetBlock("pabx..lan", 1, out)},
        {"label starting with -", RpcSettingBlocks::EthernetBlock("-pabx", 1, out)},
        {"option-like text", RpcSettingBlocks::EthernetBlock("--help", 1, out)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(c.accepted) << c.why;
    // These host names and the all-255 address pass the same host check that refuses the cases
    // above.
    EXPECT_TRUE(RpcSettingBlocks::IsHostText("pabx-1.site.example"));
    EXPECT_TRUE(RpcSettingBlocks::IsHostText("localhost"));
    EXPECT_TRUE(RpcSettingBlocks::IsHostText("255.255.255.255"));
}

}  // namespace
