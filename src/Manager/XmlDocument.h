#pragma once
// The manager's XML documents: a small character-driven parser for the subset of XML that the
// configuration file and the web console use, and the serializer that writes them.
//
// What the parser keeps of a text:
//   - elements with their start-tag attributes (name="value", single or double quotes) and texts;
//     an empty-element tag <A/> keeps no attributes;
//   - an element's text is its whole content with control characters removed and the entity
//     references &lt; &gt; &amp; &quot; &apos; (and character references up to &#255;) decoded;
//     an element with element children keeps no text, so text between elements is dropped;
//   - the pseudo-attributes of an XML declaration become attribute children of the top node;
//     comments, declarations and other "<?" or "<!" constructs give no element;
//   - an element must not hold a descendant of its own name: the first end tag of that name
//     closes it, and a start tag left open inside an element fails the whole document.
// Names and attribute values longer than kMaxNameChars, or elements nested deeper than
// kMaxDepth, make the parser refuse the document.
//
// What the serializer writes, for <Root x="1"><Child>t</Child></Root>:
//   <?xml version="1.0"?>            (files only, no line end after it)
//   "\n<Root x=\"1\" >\n<Child>t</Child></Root>"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Manager/XmlNode.h"

class BString;

class XmlDocument {
public:
    static constexpr std::size_t kMaxNameChars = 255;
    static constexpr int kMaxDepth = 64;
    static constexpr std::size_t kMaxDocumentBytes = 16 * 1024 * 1024;
    static constexpr const char* kTopName = "XML:ROOT";
    static constexpr const char* kDeclaration = "<?xml version=\"1.0\"?>";

    XmlDocument() = default;
    virtual ~XmlDocument() = default;
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Reads and parses a whole file (CR LF read as LF). 1 when the parse succeeded; 0 when the
    // file cannot be opened, is empty, is larger than kMaxDocumentBytes or does not parse (what
    // was built of the tree stays).
    int LoadFile(const char* path);
    // Parses `length` bytes of `text`; a null text leaves the document empty. 1 when the parse
    // succeeded.
    int LoadBuffer(const char* text, std::size_t length);

    // The top node ("XML:ROOT") and its first element child; null for an empty document.
    XmlNode* GetTopNode() const { return top_.get(); }
    XmlNode* GetRootElement() const;

    // Replaces the file with the declaration and the serialized document, atomically and with
    // mode 0600. 1 when written, 0 when the document is empty or the file cannot be replaced.
    int SaveFile(const char* path) const;
    // Appends the serialization without the declaration.
    void SaveToString(BString& out) const;
    void SaveToString(std::string& out) const;

    void Clear();

private:
    int Parse(XmlNode& node, std::size_t from, std::size_t end, bool inStartTag, int depth);
    // Reads the attribute whose '=' is at `at`; false when it has no quoted value or is too long.
    bool ReadAttribute(std::size_t at, std::size_t from, std::size_t end, std::string& name,
                       std::string& value, std::size_t& last, bool& tooLong) const;
    void AppendText(XmlNode& node, std::size_t from, std::size_t end) const;

    std::vector<char> text_;
    std::unique_ptr<XmlNode> top_;
};
