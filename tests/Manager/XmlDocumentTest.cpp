// The manager's XML documents: what the parser keeps of a text, what the serializer writes, and
// that xmllint takes everything written as well-formed XML.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "Manager/XmlDocument.h"
#include "Manager/XmlNode.h"
#include "Util/BString.h"
#include "support/DebugCapture.h"
#include "support/TempDir.h"

namespace {

// A compact picture of a tree: Name{children} for elements, @name=value for attributes and
// "text" for texts.
std::string Dump(const XmlNode& node) {
    // Walks only the children of the node it is given, so the top node's own name never shows.
    // Children are joined by commas with none trailing. For example, an element R holding
    // attribute a="1" and text t prints R{@a=1,"t"}.
    std::string out;
    for (std::size_t i = 0; i < node.ChildCount(); ++i) {
        const XmlNode& child = *node.ChildAt(i);
        if (i > 0) out += ',';
        switch (child.GetType()) {
            case XmlNode::kElement:
                out += child.GetName();
                out += '{' + Dump(child) + '}';
                break;
            case XmlNode::kAttribute:
                // A null attribute value prints as (null), so a missing value cannot pass for an
                // empty one, which would print as @k=.
                out += std::string("@") + child.GetName() + '=' +
                       (child.GetAttrValue() ? child.GetAttrValue() : "(null)");
                break;
            case XmlNode::kText:
                // A text node's characters are read with GetName, so a text prints as its name in
                // quotes.
                out += '"' + std::string(child.GetName()) + '"';
                break;
            default:
                // Any other node type prints as ?, which no expected tree contains, so an
                // unexpected node kind fails the comparison.
                out += '?';
        }
    }
    return out;
}

std::string DumpOf(const XmlDocument& doc) {
    // A document with no top node prints (empty) instead of dereferencing null. This covers one
    // never loaded, one whose load was refused before a tree was built, and one that was cleared.
    return doc.GetTopNode() == nullptr ? "(empty)" : Dump(*doc.GetTopNode());
}

int Load(XmlDocument& doc, const std::string& text) {
    // Returns LoadBuffer's own result: the tables expect 1 for a kept text and 0 for a refused
    // one.
    return doc.LoadBuffer(text.data(), text.size());
}

bool XmllintAccepts(const std::string& path) {
    // All of xmllint's output is thrown away, so only its exit status counts. std::system returns
    // 0 when xmllint found the file well-formed.
    const std::string command = "xmllint --noout '" + path + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string ReadAll(const std::string& path) {
    // Binary mode gives the bytes back exactly as written, CR included, which the exact-text
    // comparisons need.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ParseCase {
    std::string text;
    // The value LoadBuffer must return for this text.
    int result;
    const char* tree;  // null: not checked (the parse failed)
    // Streamed into every failure message so a failing row names itself.
    const char* why;
};

TEST(XmlDocumentParse, KeepsWhatTheSubsetDescribes) {
    // Some rows show the rules together. The declaration's attributes become attributes of the top
    // node, ahead of the root element. Character references up to 255 become one byte, while
    // larger ones and unknown entities stay as written. Control characters vanish. Names and
    // values of 255 characters pass and 256 are refused. Rows with a null tree check only the
    // result.
    const ParseCase cases[] = {
        {"<A>12</A>", 1, "A{\"12\"}", "one element with a text"},
        {"<A></A>", 1, "A{\"\"}", "end tag right after the start tag: one empty text"},
        {"<A/>", 1, "A{\"\"}", "empty-element tag: one empty text"},
        {"<A x=\"1\"/>", 1, "A{\"\"}", "an empty-element tag keeps no attributes"},
        {"<A >1</A>", 1, "A{\"1\"}", "a blank before the end of the start tag"},
        {"<?xml version=\"1.0\"?>\n<Root x=\"1\"><Child>t</Child></Root>", 1,
         "@version=1.0,Root{@x=1,Child{\"t\"}}", "declaration, attribute and child"},
        {"<R a='1' b=\"2\">t</R>", 1, "R{@a=1,@b=2,\"t\"}", "both kinds of quotes"},
        {"<R a=\"x&amp;y&quot;&lt;\">t</R>", 1, "R{@a=x&y\"<,\"t\"}", "entities in a value"},
        {"<A>a &lt; b &amp; c &gt; d &apos;&quot;</A>", 1, "A{\"a < b & c > d '\"\"}",
         "the five entity references"},
        {"<A>caf&#233; &#xE9;&#1234;&bogus;</A>", 1, "A{\"caf\xE9 \xE9&#1234;&bogus;\"}",
         "character references up to 255; others stay"},
        {"<A>x=1 \"q\" 'p'</A>", 1, "A{\"x=1 \"q\" 'p'\"}", "equals signs and quotes in text"},
        {"<A>a\tb\nc\r\x01\x7F</A>", 1, "A{\"abc\"}", "control characters are removed"},
        {"<R>\n  <A>1</A>\n  junk\n  <B>2</B>\n</R>", 1, "R{A{\"1\"},B{\"2\"}}",
         "text between elements is dropped"},
        {"<!-- note --><R><!-- c --><A>1</A></R>", 1, "R{A{\"1\"}}", "comments give nothing"},
        {"<R><X><Name>a</Name></X><Y><Name>b</Name></Y></R>", 1, "R{X{Name{\"a\"}},Y{Name{\"b\"}}}",
         "the same name under different parents"},
        {"<Grupos><Grupo><Id>0</Id></Grupo></Grupos>", 1, "Grupos{Grupo{Id{\"0\"}}}",
         "a name that starts another name"},
        {"hello", 1, "\"hello\"", "no root element: only a text"},
        {"", 1, "\"\"", "an empty buffer"},
        {"<A><A>x</A></A>", 0, nullptr, "a descendant of the same name"},
        {"<Root><Outer><Inner>x</Inner></Root>", 0, nullptr, "a start tag never closed"},
        {"<A>", 0, nullptr, "the root never closed"},
        {"<A>1</B>", 0, nullptr, "a wrong end tag"},
        {"<R a=\"1>t</R>", 0, nullptr, "a value without its closing quote"},
        {"<" + std::string(255, 'n') + ">1</" + std::string(255, 'n') + ">", 1, nullptr,
         "a name of 255 characters"},
        {"<" + std::string(256, 'n') + ">1</" + std::string(256, 'n') + ">", 0, nullptr,
         "a name of 256 characters is refused"},
        {"<R a=\"" + std::string(255, 'v') + "\">t</R>", 1, nullptr, "a value of 255"},
        {"<R a=\"" + std::string(256, 'v') + "\">t</R>", 0, nullptr, "a value of 256"},
        {"<R " + std::string(256, 'a') + "=\"1\">t</R>", 0, nullptr, "an attribute name of 256"},
    };
    for (const auto& c : cases) {
        // Each row gets a fresh capture and a fresh document, so no row's debug output or tree
        // carries into the next.
        DebugCapture quiet;
        XmlDocument doc;
        EXPECT_EQ(Load(doc, c.text), c.result) << c.why;
        // Refused parses leave nothing worth comparing, so only rows with a tree check it.
        if (c.tree != nullptr) {
            EXPECT_EQ(DumpOf(doc), c.tree) << c.why;
        }
    }
}

TEST(XmlDocumentParse, RefusesNestingDeeperThanTheLimit) {
    // Element names carry their depth index because a descendant with the same name is refused.
    // Depth 2 gives <e0><e1>x</e1></e0>, with end tags prepended so they close in reverse order.
    auto nested = [](int depth) {
        std::string open, close;
        for (int i = 0; i < depth; ++i) {
            open += "<e" + std::to_string(i) + ">";
            close = "</e" + std::to_string(i) + ">" + close;
        }
        return open + "x" + close;
    };
    DebugCapture quiet;
    XmlDocument doc;
    // The limit itself is accepted and one level more is refused. The same document is reused, so
    // each Load replaces what the one before kept. Depth 3000 must be refused by the depth check
    // rather than by running out of stack.
    EXPECT_EQ(Load(doc, nested(XmlDocument::kMaxDepth)), 1);
    EXPECT_EQ(Load(doc, nested(XmlDocument::kMaxDepth + 1)), 0);
    EXPECT_EQ(Load(doc, nested(3000)), 0) << "no stack exhaustion";
}

TEST(XmlDocumentParse, RootElementAndNullInputs) {
    XmlDocument doc;
    EXPECT_EQ(doc.GetRootElement(), nullptr);
    // A null buffer is refused even with a nonzero size and leaves no top node.
    EXPECT_EQ(doc.LoadBuffer(nullptr, 5), 0);
    EXPECT_EQ(doc.GetTopNode(), nullptr);
    ASSERT_EQ(Load(doc, "<?xml version=\"1.0\"?><Cfg><A>1</A></Cfg>"), 1);
    ASSERT_NE(doc.GetRootElement(), nullptr);
    // The root element is the first element under the top node, not the top node itself; the top
    // node carries the fixed name kTopName.
    EXPECT_STREQ(doc.GetRootElement()->GetName(), "Cfg");
    EXPECT_STREQ(doc.GetTopNode()->GetName(), XmlDocument::kTopName);
    // A text with no element still loads, giving a top node but no root element.
    ASSERT_EQ(Load(doc, "just text"), 1);
    EXPECT_EQ(doc.GetRootElement(), nullptr);
    // Clear drops the whole tree, top node included.
    doc.Clear();
    EXPECT_EQ(doc.GetTopNode(), nullptr);
}

TEST(XmlDocumentFile, LoadFileReadsCrLfAndRefusesMissingOrEmptyFiles) {
    TempDir dir;
    // The file name is appended straight to Dir(), so Dir() is expected to end with a separator.
    const std::string path = dir.Dir() + "doc.xml";
    XmlDocument doc;
    EXPECT_EQ(doc.LoadFile(path.c_str()), 0) << "missing";
    // Each temporary ofstream truncates the file and closes at the end of its statement, so the
    // file is complete before LoadFile reads it.
    std::ofstream(path, std::ios::binary) << "";
    EXPECT_EQ(doc.LoadFile(path.c_str()), 0) << "empty";
    // Each CR is a control character and is removed. The blank-only text between elements is
    // dropped. The tree therefore matches the LF form.
    std::ofstream(path, std::ios::binary) << "<?xml version=\"1.0\"?>\r\n<R>\r\n<A>1</A></R>";
    ASSERT_EQ(doc.LoadFile(path.c_str()), 1);
    EXPECT_EQ(DumpOf(doc), "@version=1.0,R{A{\"1\"}}");
    std::ofstream(path, std::ios::binary) << "<R><A>1</R>";
    EXPECT_EQ(doc.LoadFile(path.c_str()), 0) << "malformed";
    // A null path is refused like a missing file.
    EXPECT_EQ(doc.LoadFile(nullptr), 0);
}

TEST(XmlDocumentSerialize, WritesTheExactTextForm) {
    XmlDocument doc;
    ASSERT_EQ(Load(doc, "<?xml version=\"1.0\"?><Root x=\"1\"><Child>t</Child></Root>"), 1);
    // SaveToString appends to what the string already holds, and it writes no declaration. Each
    // element starts on a new line, attributes are followed by a blank before the '>', and end
    // tags come without a newline.
    BString text("prefix");
    doc.SaveToString(text);
    EXPECT_STREQ(text.c_str(), "prefix\n<Root x=\"1\" >\n<Child>t</Child></Root>");

    TempDir dir;
    const std::string path = dir.Dir() + "out.xml";
    // SaveFile writes the declaration itself and takes the top node's version attribute into it,
    // so version appears once.
    ASSERT_EQ(doc.SaveFile(path.c_str()), 1);
    EXPECT_EQ(ReadAll(path), "<?xml version=\"1.0\"?>\n<Root x=\"1\" >\n<Child>t</Child></Root>")
        << "the version attribute is written once, in the declaration";
    EXPECT_TRUE(XmllintAccepts(path));
}

TEST(XmlDocumentSerialize, BuildsElementsAndEscapesTexts) {
    XmlDocument doc;
    const std::string start = "<Page></Page>";
    // Loading a minimal text gives the document a root element to build under.
    ASSERT_EQ(Load(doc, start), 1);
    XmlNode* root = doc.GetRootElement();
    // In texts only <, & and > are escaped, so the double quotes here are written as they are.
    root->AddTextElement("Name", "a<b & c>d \"q\"");
    // Integers are written in signed decimal and booleans as TRUE or FALSE, as the expected text
    // shows.
    root->AddIntElement("Port", -50001);
    root->AddBoolElement("On", true);
    root->AddBoolElement("Off", false);
    XmlNode* list = root->AddElement("List");
    // An attribute is a child node of kind kAttribute. In attribute values all five markup
    // characters are escaped, single quote included.
    auto attribute = std::make_unique<XmlNode>("k", XmlNode::kAttribute);
    attribute->SetAttrValue("\"<&>'");
    list->AppendChild(std::move(attribute));
    // A null text gives an empty element that reads back as one empty text.
    list->AddTextElement("Item", nullptr);
    // Appending null returns null and adds nothing: List ends up with only k and Item.
    EXPECT_EQ(list->AppendChild(nullptr), nullptr);

    // SaveToString takes a std::string as well as a BString.
    std::string text;
    doc.SaveToString(text);
    EXPECT_EQ(text,
              "\n<Page>"
              "\n<Name>a&lt;b &amp; c&gt;d \"q\"</Name>"
              "\n<Port>-50001</Port>"
              "\n<On>TRUE</On>"
              "\n<Off>FALSE</Off>"
              "\n<List k=\"&quot;&lt;&amp;&gt;&apos;\" >"
              "\n<Item></Item></List></Page>");

    XmlDocument back;
    // Reading the written text back undoes every escape, giving the strings that were set.
    ASSERT_EQ(Load(back, text), 1);
    EXPECT_EQ(DumpOf(back),
              "Page{Name{\"a<b & c>d \"q\"\"},Port{\"-50001\"},On{\"TRUE\"},Off{\"FALSE\"},"
              "List{@k=\"<&>',Item{\"\"}}}");
}

// A text posted from a page keeps the character references the browser wrote for characters
// the page's charset lacks, so the XML reads as what was typed; every other '&' is escaped, and
// a posted text in a node of another kind changes nothing.
TEST(XmlDocumentSerialize, PostedTextsKeepTheBrowsersCharacterReferences) {
    // posted is what the browser sent; written is what AppendXml must produce inside the Name
    // element.
    const struct {
        const char* posted;
        const char* written;
        const char* why;
    } cases[] = {
        {"&#321;\xF3"
         "d&#378;",
         "&#321;&#243;d&#378;", "decimal references stay, Latin-1 as ever"},
        {"&#x260E; &#X1F600;", "&#x260E; &amp;#X1F600;", "hexadecimal ones with a small x"},
        {"a & b &amp; c", "a &amp; b &amp;amp; c", "a plain '&' and an entity are text"},
        {"&#0;&#xD800;&#1114112;&#xFFFE;", "&amp;#0;&amp;#xD800;&amp;#1114112;&amp;#xFFFE;",
         "references to what XML cannot hold are text"},
        {"&#;&#x;&#12&#12a;&#00000000065;", "&amp;#;&amp;#x;&amp;#12&amp;#12a;&amp;#00000000065;",
         "no digits, no ';', a letter, too many digits"},
        {"&#65;<&#66;>", "&#65;&lt;&#66;&gt;", "the markup characters are escaped"},
    };
    // From the rows: decimal references stay, and a Latin-1 byte such as 0xF3 becomes &#243;. A
    // hexadecimal reference stays only with a small x. References to 0, to surrogates, above
    // 0x10FFFF or to U+FFFE are escaped, and so are malformed ones, such as the 11-digit
    // &#00000000065;.
    for (const auto& c : cases) {
        // A fresh root per row, so earlier rows add nothing to the output.
        XmlNode root("R", XmlNode::kElement);
        root.AddPostedTextElement("Name", c.posted);
        std::string out;
        root.AppendXml(out);
        EXPECT_EQ(out, std::string("\n<R>\n<Name>") + c.written + "</Name></R>") << c.why;

        // xmllint reads it back as the characters typed.
        XmlNode typed("R", XmlNode::kElement);
        // AddTextElement returns the new element, and SetPostedText then replaces its plain text x
        // with the posted one.
        typed.AddTextElement("Old", "x")->SetPostedText(c.posted);
        std::string text;
        typed.AppendXml(text);
        // Each row writes its own file in its own temporary directory.
        TempDir dir;
        const std::string path = dir.Dir() + "posted.xml";
        // The declaration names ISO-8859-1, so xmllint reads any raw bytes of the text as Latin-1.
        std::ofstream(path, std::ios::binary)
            << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" << text;
        EXPECT_TRUE(XmllintAccepts(path)) << text;
    }
    // The same text set plainly is escaped whole.
    XmlNode root("R", XmlNode::kElement);
    // Through AddTextElement the same characters are plain text, so even the '&' of a valid
    // reference is escaped.
    root.AddTextElement("Name", "&#321;");
    std::string out;
    root.AppendXml(out);
    EXPECT_EQ(out, "\n<R>\n<Name>&amp;#321;</Name></R>");
    // An element with no text gets one.
    XmlNode empty("R", XmlNode::kElement);
    // Unlike SetText, which leaves an element without a text child unchanged, SetPostedText gives
    // it a text child. GetText then returns the posted characters as stored.
    empty.SetPostedText("&#321;");
    EXPECT_STREQ(empty.GetText(), "&#321;");
}

// Every document of this table is loaded, written to a string and to a file, loaded back, and
// must come back as the same tree; xmllint must take both texts.
TEST(XmlDocumentSerialize, RoundTripsAndStaysWellFormed) {
    // Every byte from 1 to 255 except the three the text must escape. The parser removes the
    // control characters among them, so the first tree already lacks them and both later trees are
    // compared against it.
    std::string everyByte;
    for (int c = 1; c < 256; ++c) {
        if (c != '<' && c != '&' && c != '>') everyByte += static_cast<char>(c);
    }
    const std::string docs[] = {
        "<A>12</A>",
        "<A/>",
        "<?xml version=\"1.0\"?><Root x=\"1\" y='two words'><Child>t</Child><C2/></Root>",
        "<Cfg><Grupos><Grupo><Id>0</Id><Name>Principal</Name></Grupo></Grupos>"
        "<OrvoInstances></OrvoInstances></Cfg>",
        "<R><T>a &lt; b &amp;&amp; c &gt; d</T><Q>\"quoted\" 'single' x=y</Q></R>",
        "<R><Latin>S&#227;o Jos&#233; &#255;</Latin></R>",
        "<R><All>" + everyByte + "</All></R>",
    };
    TempDir dir;
    int n = 0;
    for (const auto& text : docs) {
        XmlDocument doc;
        ASSERT_EQ(Load(doc, text), 1) << text;
        // The tree kept from the source text is the reference for both round trips.
        const std::string first = DumpOf(doc);

        std::string serialized;
        doc.SaveToString(serialized);
        XmlDocument again;
        ASSERT_EQ(Load(again, serialized), 1) << serialized;
        // The declaration's attributes are not part of the string form.
        std::string expected = first;
        // rfind with position 0 is a prefix test, and 13 is the length of @version=1.0, so only
        // documents that had a declaration lose that entry.
        if (expected.rfind("@version=1.0,", 0) == 0) expected.erase(0, 13);
        EXPECT_EQ(DumpOf(again), expected) << text;

        // n gives each document its own file names inside the one shared directory.
        const std::string stringPath = dir.Dir() + "s" + std::to_string(n) + ".xml";
        std::ofstream(stringPath, std::ios::binary) << serialized;
        EXPECT_TRUE(XmllintAccepts(stringPath)) << serialized;

        const std::string filePath = dir.Dir() + "f" + std::to_string(n) + ".xml";
        ASSERT_EQ(doc.SaveFile(filePath.c_str()), 1);
        EXPECT_TRUE(XmllintAccepts(filePath)) << ReadAll(filePath);
        XmlDocument fromFile;
        ASSERT_EQ(fromFile.LoadFile(filePath.c_str()), 1);
        // The file form always carries the version 1.0 declaration, even for sources that had
        // none, so its tree gains that entry back.
        EXPECT_EQ(DumpOf(fromFile), "@version=1.0," + expected);
        ++n;
    }
}

TEST(XmlNode, WalksFindsAndReadsChildren) {
    XmlDocument doc;
    ASSERT_EQ(Load(doc,
                   "<R a=\"1\"><Port> -12abc</Port><port>9</port><Empty/><Deep><X/></Deep>"
                   "<F>FALSE</F><Z>0</Z><T>false</T><Big>99999999999</Big></R>"),
              1);
    XmlNode* r = doc.GetRootElement();
    ASSERT_NE(r, nullptr);

    int count = 0;
    // FirstChild and NextChild step a cursor kept in the node.
    for (XmlNode* c = r->FirstChild(); c != nullptr; c = r->NextChild())
        ++count;
    // Nine: attributes are children too, so @a counts along with the eight elements.
    EXPECT_EQ(count, 9);
    // Once past the end, NextChild keeps returning null.
    EXPECT_EQ(r->NextChild(), nullptr) << "stays at the end";

    // GetInt skips the leading blank, takes the sign and the digits, and stops at the first
    // letter: " -12abc" gives -12.
    EXPECT_EQ(r->FindChildElement("Port")->GetInt(), -12);
    EXPECT_EQ(r->FindChildElement("port")->GetInt(), 9) << "names are case-sensitive";
    EXPECT_EQ(r->FindChildElement("a"), nullptr) << "attributes are not elements";
    ASSERT_NE(r->FindAttribute("a"), nullptr);
    EXPECT_STREQ(r->FindAttribute("a")->GetAttrValue(), "1");
    EXPECT_EQ(r->FindChildElement(nullptr), nullptr);

    int missing = 7;
    // Given a flag, GetInt sets it to 0 when a text child exists, and the empty text reads as 0.
    EXPECT_EQ(r->FindChildElement("Empty")->GetInt(&missing), 0);
    EXPECT_EQ(missing, 0) << "an empty element holds an empty text";
    EXPECT_TRUE(r->FindChildElement("Empty")->GetBool(&missing)) << "the empty text is true";
    // Deep has only the element child X and no text, so GetText returns null and sets the flag to
    // 1.
    EXPECT_EQ(r->FindChildElement("Deep")->GetText(&missing), nullptr);
    EXPECT_EQ(missing, 1) << "only element children";
    // With no text to read, GetBool gives false and also sets the flag.
    EXPECT_FALSE(r->FindChildElement("Deep")->GetBool(&missing));
    EXPECT_EQ(missing, 1);
    EXPECT_FALSE(r->FindChildElement("F")->GetBool());
    EXPECT_FALSE(r->FindChildElement("Z")->GetBool());
    // FALSE and 0 read as false; any other text, lower-case false and the empty text included,
    // reads as true.
    EXPECT_TRUE(r->FindChildElement("T")->GetBool()) << "only upper-case FALSE is false";
    // A value beyond the int range is clamped to 2147483647.
    EXPECT_EQ(r->FindChildElement("Big")->GetInt(), 2147483647);

    XmlNode* port = r->FindChildElement("Port");
    // SetInt and SetBool rewrite the element's existing text child in place.
    port->SetInt(8181);
    EXPECT_STREQ(port->GetText(), "8181");
    port->SetBool(false);
    EXPECT_STREQ(port->GetText(), "FALSE");
    port->SetText("x");
    EXPECT_STREQ(port->GetText(), "x");
    r->FindChildElement("Deep")->SetText("ignored");
    // SetText on an element with no text child changes nothing.
    EXPECT_EQ(r->FindChildElement("Deep")->GetText(), nullptr) << "no text child to set";

    // Clear removes every child and the name as well.
    r->Clear();
    EXPECT_EQ(r->ChildCount(), 0u);
    EXPECT_EQ(r->GetName(), nullptr);
    EXPECT_EQ(r->FirstChild(), nullptr);
}

TEST(XmlNode, SetIgnoresNullAndKeepsType) {
    XmlNode node;
    EXPECT_EQ(node.GetType(), XmlNode::kNone);
    EXPECT_EQ(node.GetName(), nullptr);
    // A null name makes Set ignore the call entirely, type included, so the node stays kNone.
    node.Set(nullptr, XmlNode::kElement);
    EXPECT_EQ(node.GetType(), XmlNode::kNone);
    node.Set("E", XmlNode::kElement);
    EXPECT_STREQ(node.GetName(), "E");
    EXPECT_EQ(node.GetType(), XmlNode::kElement);
    std::string out;
    // An element with no children serializes as an empty start and end tag pair.
    node.AppendXml(out);
    EXPECT_EQ(out, "\n<E></E>");
}

}  // namespace
