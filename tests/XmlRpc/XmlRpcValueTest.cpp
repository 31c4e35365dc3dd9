/*
 * Tests how XmlRpcValue writes each kind in XML-RPC wire form, how it reads what peers send, what
 * it refuses on either side, and how its typed access behaves. Read wraps fromXml with an offset
 * that starts at 0 and reports success and where reading stopped. ErrorOf returns the message of a
 * thrown XmlRpcError, or an empty string when nothing is thrown. Many tests write a value with
 * toXml, read it back through Read and compare the two.
 */
#include "XmlRpc/XmlRpcValue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "XmlRpc/XmlRpcError.h"
#include "XmlRpc/XmlRpcUtil.h"

namespace {

// Either out-pointer may be null, and then that result is dropped.
XmlRpcValue Read(const std::string& xml, bool* ok = nullptr, std::size_t* end = nullptr) {
    XmlRpcValue v;
    std::size_t offset = 0;
    const bool r = v.fromXml(xml, offset);
    if (ok != nullptr) *ok = r;
    if (end != nullptr) *end = offset;
    return v;
}

// Only XmlRpcError is caught, so any other exception still fails the test.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const XmlRpcError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(XmlRpcValue, WritesEachKindInItsWireForm) {
    struct Case {
        XmlRpcValue value;
        const char* xml;
    };
    // One byte encodes as a single padded base64 group.
    XmlRpcValue::BinaryData single{0x41};
    const Case cases[] = {
        {XmlRpcValue(), ""},
        {XmlRpcValue(true), "<value><boolean>1</boolean></value>"},
        {XmlRpcValue(false), "<value><boolean>0</boolean></value>"},
        {XmlRpcValue(-7), "<value><i4>-7</i4></value>"},
        {XmlRpcValue(1.5), "<value><double>1.500000</double></value>"},
        {XmlRpcValue(1e-7), "<value><double>0.0000001</double></value>"},
        {XmlRpcValue("a<b&c>d'e\"f"), "<value>a&lt;b&amp;c&gt;d&apos;e&quot;f</value>"},
        {XmlRpcValue("line\r\nnext"), "<value>line&#13;\nnext</value>"},
        {XmlRpcValue("caf\xe9"), "<value>caf\xc3\xa9</value>"},
        {XmlRpcValue(XmlRpcValue::DateTime{2024, 1, 2, 3, 4, 5}),
         "<value><dateTime.iso8601>20240102T03:04:05</dateTime.iso8601></value>"},
        {XmlRpcValue(single), "<value><base64>QQ==</base64></value>"},
        {XmlRpcValue(XmlRpcValue::BinaryData{}), "<value><base64></base64></value>"},
    };
    // A default value writes as nothing. A string goes bare inside <value>, with no <string> tag,
    // its entities escaped, carriage return written as &#13; and bytes from 0x80 up written as
    // UTF-8.
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.toXml(), c.xml);
    }
}

TEST(XmlRpcValue, WritesArraysInOrderAndStructMembersByName) {
    XmlRpcValue array;
    // Indexing a default value with an integer turns it into an array.
    array[0] = 1;
    array[1] = "x";
    EXPECT_EQ(array.toXml(),
              "<value><array><data><value><i4>1</i4></value><value>x</value></data></array>"
              "</value>");
    XmlRpcValue s;
    s["b"] = 2;
    s["a"] = 1;
    s["c&d"] = 3;
    // Members come out sorted by name, whatever the order of insertion, and names are
    // entity-escaped like string text.
    EXPECT_EQ(s.toXml(),
              "<value><struct><member><name>a</name><value><i4>1</i4></value></member>"
              "<member><name>b</name><value><i4>2</i4></value></member>"
              "<member><name>c&amp;d</name><value><i4>3</i4></value></member></struct></value>");
    bool ok = false;
    const XmlRpcValue back = Read(s.toXml(), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(back, s);
    // The escaped name reads back decoded, so the round trip keeps "c&d".
    EXPECT_TRUE(back.hasMember("c&d"));
}

TEST(XmlRpcValue, Base64BreaksLinesEvery72Characters) {
    const XmlRpcValue v54(XmlRpcValue::BinaryData(54, 0xAB));
    const std::string xml = v54.toXml();
    // Offset 15 is the length of "<value><base64>" and 17 that of "</base64></value>". 54 bytes
    // give 72 base64 characters plus one line feed, 73 in all.
    const std::string text = xml.substr(15, xml.size() - 15 - 17);
    EXPECT_EQ(text.size(), 73u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\n'), 72u);
    // 55 bytes: a line of 72, its line feed, then a padded group with no line feed after it.
    const XmlRpcValue v55(XmlRpcValue::BinaryData(55, 0xAB));
    const std::string xml55 = v55.toXml();
    // The 55th byte forms the last padded group, placed after the line feed with none following
    // it.
    EXPECT_NE(xml55.find("\nqw==</base64>"), std::string::npos);
    bool ok = false;
    EXPECT_EQ(Read(xml55, &ok), v55);
    EXPECT_TRUE(ok);
}

TEST(XmlRpcValue, ReadsWhatPeersWrite) {
    struct Case {
        const char* xml;
        XmlRpcValue value;
        const char* why;
    };
    XmlRpcValue s;
    s["a"] = 1;
    XmlRpcValue arr;
    arr[0] = 1;
    arr[1] = "x";
    // Every case must read successfully, equal the expected value and consume the whole input.
    const Case cases[] = {
        {"<value></value>", XmlRpcValue(""), "empty value is an empty string"},
        {"<value>  bare </value>", XmlRpcValue("  bare "), "bare text keeps its white space"},
        {"<value><string>  s </string></value>", XmlRpcValue("  s "), "string tag"},
        {"<value>   </value>", XmlRpcValue("   "), "only white space"},
        {"<value><int>5</int></value>", XmlRpcValue(5), "int tag"},
        {"<value><i4> -12</i4></value>", XmlRpcValue(-12), "blank and sign"},
        {"<value><i4>2147483647</i4></value>", XmlRpcValue(2147483647), "largest int"},
        {"<value><i4>-2147483648</i4></value>", XmlRpcValue(-2147483647 - 1), "smallest int"},
        {"<value><boolean>1</boolean></value>", XmlRpcValue(true), "true"},
        {"<value><double>-2.5e3</double></value>", XmlRpcValue(-2500.0), "exponent form"},
        {"<value><dateTime.iso8601>20240102T03:04:05</dateTime.iso8601></value>",
         XmlRpcValue(XmlRpcValue::DateTime{2024, 1, 2, 3, 4, 5}), "date"},
        {"<value><base64>\nQUJD\nRA==\n</base64></value>",
         XmlRpcValue(XmlRpcValue::BinaryData{'A', 'B', 'C', 'D'}), "base64 with line breaks"},
        {"<value><base64>QUJ</base64></value>", XmlRpcValue(XmlRpcValue::BinaryData{}),
         "unpadded final group yields nothing"},
        {"<value>a &amp;lt; &#65;&#x42; &foo;</value>", XmlRpcValue("a &lt; AB &foo;"),
         "entities, numeric references, unknown entity kept"},
        {"<value>caf\xc3\xa9</value>", XmlRpcValue("caf\xe9"), "UTF-8 becomes ISO-8859-1"},
        {"<value>a&#1;b</value>", XmlRpcValue("a&#1;b"),
         "a reference to a character XML forbids stays text"},
        {"<value><struct>\n<member>\n<name>a</name>\n<value><int>1</int></value>\n</member>\n"
         "<member><name>a</name><value><int>2</int></value></member></struct></value>",
         s, "Python's layout; a repeated name keeps its first value"},
        {"<value><struct></struct></value>", XmlRpcValue(XmlRpcValue::ValueStruct{}),
         "empty struct"},
        {"<value><array><data>\n<value><int>1</int></value>\n<value><string>x</string></value>\n"
         "</data></array></value>",
         arr, "Python's array layout"},
        {"<value><array><data></data></array></value>", XmlRpcValue(XmlRpcValue::ValueArray{}),
         "empty array"},
    };
    for (const Case& c : cases) {
        bool ok = false;
        std::size_t end = 0;
        const XmlRpcValue v = Read(c.xml, &ok, &end);
        EXPECT_TRUE(ok) << c.why;
        EXPECT_EQ(v, c.value) << c.why << ": " << v.toXml();
        // The offset ends just past the closing </value>, so nothing trailing is left unread.
        EXPECT_EQ(end, std::string(c.xml).size()) << c.why;
    }
    // An int read from <int> is written back inside <i4>.
    EXPECT_EQ(Read("<value><int>5</int></value>").toXml(), "<value><i4>5</i4></value>");
}

TEST(XmlRpcValue, RefusesWhatItCannotRepresent) {
    struct Case {
        std::string xml;
        const char* why;
    };
    // The loop runs kMaxNesting + 2 times, one level more than the limit allows beyond the test
    // below. Refusal happens before the missing closing tags matter.
    std::string deep;
    for (int i = 0; i <= XmlRpcUtil::kMaxNesting + 1; ++i)
        deep += "<value><array><data>";
    deep += "<value><i4>1</i4></value>";
    const Case cases[] = {
        {"<value><nil/></value>", "nil"},
        {"<value><i8>5</i8></value>", "64-bit int"},
        {"<value><i4>2147483648</i4></value>", "int beyond 32 bits"},
        {"<value><i4>-99999999999999999999</i4></value>", "far beyond 32 bits"},
        {"<value><i4>x</i4></value>", "int without digits"},
        {"<value><boolean>2</boolean></value>", "boolean 2"},
        {"<value><boolean>true</boolean></value>", "boolean word"},
        {"<value><double>abc</double></value>", "double without number"},
        {"<value><double>1e999</double></value>", "double beyond range"},
        {"<value><dateTime.iso8601>2024-01-02</dateTime.iso8601></value>", "date form"},
        {"<value>text without end", "string without a following tag"},
        {"<value>\xe2\x82\xac</value>", "character beyond ISO-8859-1"},
        {"<value>\xc3</value>", "cut UTF-8"},
        {"<value>a\x01</value>", "raw control character"},
        {"<value><array><data><value><i4>1</i4></value><value><nil/></value></data></array>"
         "</value>",
         "array element that cannot be read"},
        {"<value><struct><member><name>a</name><value><i4>1</i4></value></member>"
         "<member><name>b</name><value><nil/></value></member></struct></value>",
         "struct member that cannot be read"},
        {"<value><array></array></value>", "array without data"},
        {deep, "nesting beyond the limit"},
        {"<i4>1</i4>", "no value element"},
        {"", "nothing"},
    };
    // Starting ok at true and end at 99 shows that every failure reports false and puts the offset
    // back at 0 rather than leaving it unset. The value also stays invalid.
    for (const Case& c : cases) {
        bool ok = true;
        std::size_t end = 99;
        const XmlRpcValue v = Read(c.xml, &ok, &end);
        EXPECT_FALSE(ok) << c.why;
        EXPECT_FALSE(v.valid()) << c.why;
        EXPECT_EQ(end, 0u) << c.why;
    }
}

TEST(XmlRpcValue, NestingUpToTheLimitIsRead) {
    // Exactly kMaxNesting arrays around an int are accepted, so the limit is inclusive.
    std::string xml;
    for (int i = 0; i < XmlRpcUtil::kMaxNesting; ++i)
        xml += "<value><array><data>";
    xml += "<value><i4>1</i4></value>";
    for (int i = 0; i < XmlRpcUtil::kMaxNesting; ++i)
        xml += "</data></array></value>";
    bool ok = false;
    Read(xml, &ok);
    EXPECT_TRUE(ok);
}

TEST(XmlRpcValue, ReadsOneValueAndStopsAfterIt) {
    // Two values back to back: each fromXml call continues from the offset the previous call left.
    const std::string xml = "<value><i4>1</i4></value><value>two</value>";
    std::size_t offset = 0;
    XmlRpcValue a, b, c;
    ASSERT_TRUE(a.fromXml(xml, offset));
    ASSERT_TRUE(b.fromXml(xml, offset));
    EXPECT_EQ(a.asInt(), 1);
    EXPECT_EQ(b.asString(), "two");
    // At the end of input reading fails, and the offset stays at the end.
    EXPECT_FALSE(c.fromXml(xml, offset));
    EXPECT_EQ(offset, xml.size());
}

TEST(XmlRpcValue, RefusesToWriteWhatTheWireCannotCarry) {
    // Writing throws instead of emitting a control character; a struct member name with one throws
    // too.
    EXPECT_EQ(ErrorOf([] { XmlRpcValue("bell\x07").toXml(); }),
              "XmlRpc value error: text holds a character XML cannot carry");
    XmlRpcValue s;
    s["bad\x01name"] = 1;
    EXPECT_NE(ErrorOf([&] { s.toXml(); }), "");
    // Dividing zero by zero gives NaN, which toXml refuses.
    EXPECT_EQ(ErrorOf([] { XmlRpcValue(0.0 / 0.0).toXml(); }),
              "XmlRpc value error: double is not a finite number");
    // Tab, line feed and bytes 0x7F..0xFF travel.
    EXPECT_EQ(XmlRpcValue("\t\n\x7f\xff").toXml(), "<value>\t\n\x7f\xc3\xbf</value>");
}

TEST(XmlRpcValue, DoublesKeepTheirValue) {
    // This set covers zero, fractions, the smallest subnormal, a huge value and the most negative
    // finite double.
    for (const double d :
         {0.0, 1.5, -0.1, 123456789.125, 1e-7, 5e-324, 1e300, -1.7976931348623157e308}) {
        const XmlRpcValue v(d);
        const std::string xml = v.toXml();
        // The same 15 and 17 framing lengths strip "<value><double>" and "</double></value>". The
        // number must carry no exponent, yet still read back exactly.
        const std::string number = xml.substr(15, xml.size() - 15 - 17);
        EXPECT_EQ(number.find_first_of("eE"), std::string::npos) << xml;
        bool ok = false;
        EXPECT_EQ(Read(xml, &ok).asDouble(), d) << xml;
        EXPECT_TRUE(ok);
    }
}

TEST(XmlRpcValue, TypedAccessFollowsTheKind) {
    XmlRpcValue v;
    // On a non-const invalid value, asInt converts it into an int 0, so the later calls fail
    // because the kind is now int.
    EXPECT_EQ(v.asInt(), 0);  // an invalid value becomes an empty int
    EXPECT_EQ(v.getType(), XmlRpcValue::TypeInt);
    EXPECT_EQ(ErrorOf([&] { v.asString(); }), "XmlRpc type error");
    EXPECT_EQ(ErrorOf([&] { v.size(); }), "XmlRpc type error");
    EXPECT_EQ(ErrorOf([&] { v[0]; }), "XmlRpc type error: expected an array");
    EXPECT_EQ(ErrorOf([&] { v["a"]; }), "XmlRpc type error: expected a struct");

    XmlRpcValue grown;
    // Assigning index 3 grows the array to four elements; indices 0 to 2 stay invalid.
    grown[3] = 1;
    EXPECT_EQ(grown.size(), 4);
    EXPECT_FALSE(grown[0].valid());
    // Through a const reference indexing never grows the array, and both 4 and -1 raise the same
    // range error.
    const XmlRpcValue& fixed = grown;
    EXPECT_EQ(ErrorOf([&] { fixed[4]; }), "XmlRpc range error: array index too large");
    EXPECT_EQ(ErrorOf([&] { fixed[-1]; }), "XmlRpc range error: array index too large");
    const XmlRpcValue invalid;
    // A const invalid value cannot be converted, so asInt throws instead.
    EXPECT_EQ(ErrorOf([&] { invalid.asInt(); }), "XmlRpc type error");

    XmlRpcValue s;
    // Naming a member is enough to make the value a struct holding one invalid member.
    s["x"];
    EXPECT_EQ(s.getType(), XmlRpcValue::TypeStruct);
    EXPECT_EQ(s.size(), 1);
    EXPECT_FALSE(s["x"].valid());
}

TEST(XmlRpcValue, CopiesAreDeepAndSelfAssignmentKeepsTheValue) {
    XmlRpcValue a;
    a["list"][0] = "one";
    // Changing the copy's nested element must leave a's untouched.
    XmlRpcValue b = a;
    b["list"][0] = "changed";
    EXPECT_EQ(a["list"][0].asString(), "one");
    const XmlRpcValue& same = a;
    // Assigning a value to itself through a reference keeps its content.
    a = same;
    EXPECT_EQ(a["list"][0].asString(), "one");
    // Assigning an element of a value to the value itself.
    a = a["list"];
    // After taking its own element, a holds that array.
    EXPECT_EQ(a.getType(), XmlRpcValue::TypeArray);
    EXPECT_EQ(a[0].asString(), "one");
}

TEST(XmlRpcValue, DatesKeepTheirFieldsAsWritten) {
    const XmlRpcValue d(XmlRpcValue::DateTime{2024, 1, 2, 3, 4, 5});
    const std::string xml = d.toXml();
    // Dates are written as four-digit year, month and day, 'T', then hours, minutes and seconds
    // separated by colons.
    EXPECT_NE(xml.find(">20240102T03:04:05<"), std::string::npos);
    EXPECT_EQ(Read(xml), d);
    // A year below 1000 is zero-padded, so that it reads back.
    const XmlRpcValue early(XmlRpcValue::DateTime{99, 1, 2, 3, 4, 5});
    EXPECT_NE(early.toXml().find(">00990102T03:04:05<"), std::string::npos);
    EXPECT_EQ(Read(early.toXml()), early);
    // A date whose fields print longer than the wire form is cut at 19 characters.
    const XmlRpcValue wide(XmlRpcValue::DateTime{123456, 1, 2, 3, 4, 5});
    // A six-digit year pushes the month and day rightwards, so only the start of the cut text is
    // checked.
    EXPECT_NE(wide.toXml().find(">12345601"), std::string::npos);
}
