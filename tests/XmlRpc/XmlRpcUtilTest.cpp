/*
 * Checks the text helpers that sit under the XML-RPC value reader and writer. The tag scanners
 * move the caller's offset only when they match. parseTag returns the text between a tag and its
 * closing tag. The entity codec and the ISO-8859-1/UTF-8 converters either round-trip their input
 * or refuse it.
 */
#include "XmlRpc/XmlRpcUtil.h"

#include <gtest/gtest.h>

#include <string>

TEST(XmlRpcUtil, TagScannersMoveOnlyOnSuccess) {
    const std::string xml = " \t\r\n<a>text</a> <b>";
    std::size_t pos = 0;
    EXPECT_FALSE(XmlRpcUtil::nextTagIs("<b>", xml, pos));
    EXPECT_EQ(pos, 0u);
    EXPECT_TRUE(XmlRpcUtil::nextTagIs("<a>", xml, pos));
    // Four white-space characters plus the three of "<a>" put the offset at 7, so nextTagIs skips
    // leading white space before it matches.
    EXPECT_EQ(pos, 7u);
    EXPECT_EQ(XmlRpcUtil::getNextTag(xml, pos), "");  // text follows, not a tag
    EXPECT_EQ(pos, 7u);
    // findTag moves past "</a>" to offset 15; getNextTag then skips the blank and returns "<b>",
    // ending at 19, the input's size.
    EXPECT_TRUE(XmlRpcUtil::findTag("</a>", xml, pos));
    EXPECT_EQ(XmlRpcUtil::getNextTag(xml, pos), "<b>");
    EXPECT_EQ(pos, xml.size());
    EXPECT_FALSE(XmlRpcUtil::nextTagIs("<b>", xml, pos));  // at the end
    std::size_t past = xml.size() + 5;
    // An offset already beyond the input makes findTag fail and leaves the offset as it was.
    EXPECT_FALSE(XmlRpcUtil::findTag("<a>", xml, past));
    EXPECT_EQ(past, xml.size() + 5);

    std::size_t open = 0;
    // A tag with no '>' is returned up to the end of the input: two blanks plus nine characters
    // put the offset at 11.
    EXPECT_EQ(XmlRpcUtil::getNextTag("  <unclosed", open), "<unclosed");
    EXPECT_EQ(open, 11u);
}

TEST(XmlRpcUtil, ParseTagAnswersTheTextBetweenTagAndClosingTag) {
    const std::string xml = "x<methodName>echo</methodName>y";
    std::size_t pos = 0;
    EXPECT_EQ(XmlRpcUtil::parseTag("<methodName>", xml, pos), "echo");
    // The offset stops just after "</methodName>", on the trailing 'y'.
    EXPECT_EQ(pos, xml.size() - 1);
    std::size_t again = 0;
    EXPECT_EQ(XmlRpcUtil::parseTag("<name>", xml, again), "");
    EXPECT_EQ(again, 0u);
    std::size_t unclosed = 0;
    EXPECT_EQ(XmlRpcUtil::parseTag("<a>", std::string("<a>open"), unclosed), "");
    EXPECT_EQ(unclosed, 0u);
}

TEST(XmlRpcUtil, EntityCodec) {
    struct Case {
        const char* raw;
        const char* encoded;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"<>&'\"", "&lt;&gt;&amp;&apos;&quot;"},
        {"a\rb", "a&#13;b"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Each case is checked both ways, so encoding and decoding stay inverse on these inputs.
        EXPECT_EQ(XmlRpcUtil::xmlEncode(c.raw), c.encoded);
        EXPECT_EQ(XmlRpcUtil::xmlDecode(c.encoded), c.raw);
    }
    struct Decode {
        const char* encoded;
        const char* decoded;
    };
    const Decode decodes[] = {
        {"&", "&"},                  // a last '&' stays
        {"&amp", "&amp"},            // cut entity stays
        {"&unknown;", "&unknown;"},  // unknown entity stays
        {"&#233;", "\xc3\xa9"},      // numeric reference as UTF-8
        {"&#xE9;&#x41;",
         "\xc3\xa9"
         "A"},                         // hexadecimal
        {"&#0;", "&#0;"},              // not a character XML allows: left as it stands
        {"&#x110000;", "&#x110000;"},  // beyond Unicode
        {"&#;", "&#;"},
        {"&#99999999999999;", "&#99999999999999;"},
    };
    for (const Decode& d : decodes) {
        EXPECT_EQ(XmlRpcUtil::xmlDecode(d.encoded), d.decoded) << d.encoded;
    }
}

TEST(XmlRpcUtil, Latin1AndUtf8) {
    std::string utf8, latin1;
    // Each byte from 0x80 up becomes a two-byte UTF-8 sequence, while tab, carriage return and
    // line feed pass unchanged.
    ASSERT_TRUE(XmlRpcUtil::toUtf8("a\xe9\xff\t\r\n", utf8));
    EXPECT_EQ(utf8, "a\xc3\xa9\xc3\xbf\t\r\n");
    ASSERT_TRUE(XmlRpcUtil::fromUtf8(utf8, latin1));
    EXPECT_EQ(latin1, "a\xe9\xff\t\r\n");
    // A NUL byte or an escape byte makes toUtf8 fail, because XML cannot carry either.
    EXPECT_FALSE(XmlRpcUtil::toUtf8(std::string("nul\0", 4), utf8));
    EXPECT_FALSE(XmlRpcUtil::toUtf8("\x1b[0m", utf8));
    // fromUtf8 refuses a character beyond ISO-8859-1, a cut sequence, a lead byte followed by a
    // non-continuation byte, an overlong form, a lone continuation byte and a forbidden control
    // character.
    for (const char* bad : {"\xe2\x82\xac", "\xc3", "\xc3\x41", "\xc0\x80", "\x80", "\x0b"}) {
        EXPECT_FALSE(XmlRpcUtil::fromUtf8(bad, latin1)) << bad;
    }
}
