#include "Manager/XmlNode.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

// GetBool compares only against kFalse and "0", so any text other than these exact bytes reads as
// true.
constexpr const char* kTrue = "TRUE";
constexpr const char* kFalse = "FALSE";

// Texts and attribute values. '&', '<' and '>' (and both quotes in values) become entity
// references; bytes above 127 become character references, so the text is well-formed whatever
// encoding a reader assumes; control characters other than tab, line feed and carriage return
// cannot stand in XML and are dropped (a reader drops them too).
// The longest character reference kept: "&#x10FFFF;" or "&#1114111;".
constexpr std::size_t kMaxReferenceBytes = 10;

// Follows XML's Char production, so ReferenceAt refuses a reference such as "&#xD800;" (a
// surrogate), "&#0;" or "&#xFFFE;".
bool IsXmlCharacter(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the character reference at text[at] ("&#" decimal or "&#x" hexadecimal digits,
// then ';', naming a character XML may hold), or 0 when there is none.
std::size_t ReferenceAt(const std::string& text, std::size_t at) {
    if (text.compare(at, 2, "&#") != 0) return 0;
    std::size_t i = at + 2;
    // XML writes a hexadecimal reference with a small x only.
    const bool hex = i < text.size() && text[i] == 'x';
    if (hex) ++i;
    const std::size_t digitsFrom = i;
    std::uint32_t value = 0;
    // Counting from '&' allows at most 8 decimal or 7 hexadecimal digits, so value cannot overflow
    // 32 bits. A longer run ends the loop on a digit, and the ';' test then fails.
    for (; i < text.size() && i - at < kMaxReferenceBytes; ++i) {
        const char d = text[i];
        int digit = -1;
        if (d >= '0' && d <= '9') {
            digit = d - '0';
        } else if (hex && d >= 'a' && d <= 'f') {
            digit = d - 'a' + 10;
        } else if (hex && d >= 'A' && d <= 'F') {
            digit = d - 'A' + 10;
        }
        if (digit < 0) break;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    // Example: "&#x41;" at 0 gives digitsFrom 3, value 65 and i 5 on ';', so the length is 6.
    // "&#;" and "&#65" with no ';' both give 0.
    if (i == digitsFrom || i >= text.size() || text[i] != ';' || !IsXmlCharacter(value)) return 0;
    return i + 1 - at;
}

// Appends text byte by byte. attribute turns on quote escaping for values written inside double
// quotes, and keepReferences lets a valid reference be copied as it is instead of its '&' becoming
// "&amp;".
void AppendEscaped(std::string& out, const std::string& text, bool attribute,
                   bool keepReferences = false) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char ch = text[at];
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '&':
                if (const std::size_t kept = keepReferences ? ReferenceAt(text, at) : 0;
                    kept != 0) {
                    out.append(text, at, kept);
                    // Skips the rest of the reference; the loop's ++at then lands on the byte
                    // after ';'.
                    at += kept - 1;
                } else {
                    out += "&amp;";
                }
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += attribute ? "&quot;" : "\"";
                break;
            case '\'':
                // A reader of attribute values ends a value at either kind of quote.
                out += attribute ? "&apos;" : "'";
                break;
            case '\t':
            case '\n':
            case '\r':
                out += ch;
                break;
            default:
                if (c < 0x20) break;
                // Each byte of 0x80 or above is written on its own as its decimal value, so byte
                // 0xE9 becomes "&#233;".
                if (c >= 0x80) {
                    out += "&#";
                    out += std::to_string(c);
                    out += ';';
                } else {
                    out += ch;
                }
                break;
        }
    }
}

}  // namespace

XmlNode::~XmlNode() {
    Clear();
}

// A null text returns before type_ is set, so XmlNode(nullptr, kElement) stays kNone and AppendXml
// writes nothing for it; AddElement passes "" for that reason.
void XmlNode::Set(const char* text, int type) {
    if (text == nullptr) return;
    name_ = text;
    type_ = type;
}

void XmlNode::SetName(const char* text) {
    if (text == nullptr) {
        name_.reset();
    } else {
        name_ = text;
    }
}

void XmlNode::SetAttrValue(const char* text) {
    if (text == nullptr) {
        value_.reset();
    } else {
        value_ = text;
    }
}

const char* XmlNode::GetAttrValue() const {
    return value_ ? value_->c_str() : nullptr;
}

const char* XmlNode::GetName() const {
    return name_ ? name_->c_str() : nullptr;
}

// The pointer refers to the heap node itself, so it stays valid while this node owns the child,
// even when children_ grows.
XmlNode* XmlNode::AppendChild(std::unique_ptr<XmlNode> node) {
    if (node == nullptr) return nullptr;
    children_.push_back(std::move(node));
    return children_.back().get();
}

XmlNode* XmlNode::AddElement(const char* name) {
    return AppendChild(std::make_unique<XmlNode>(name == nullptr ? "" : name, kElement));
}

XmlNode* XmlNode::AddTextElement(const char* name, const char* text) {
    XmlNode* element = AddElement(name);
    element->AppendChild(std::make_unique<XmlNode>(text == nullptr ? "" : text, kText));
    return element;
}

XmlNode* XmlNode::AddPostedTextElement(const char* name, const char* text) {
    XmlNode* element = AddElement(name);
    element->SetPostedText(text);
    return element;
}

XmlNode* XmlNode::AddIntElement(const char* name, int value) {
    return AddTextElement(name, std::to_string(value).c_str());
}

XmlNode* XmlNode::AddBoolElement(const char* name, bool value) {
    return AddTextElement(name, value ? kTrue : kFalse);
}

// Each node has one cursor, so a nested walk over the same node's children resets an outer walk.
XmlNode* XmlNode::FirstChild() {
    if (children_.empty()) {
        cursor_ = kNoCursor;
        return nullptr;
    }
    cursor_ = 0;
    return children_[0].get();
}

XmlNode* XmlNode::NextChild() {
    if (cursor_ == kNoCursor) return nullptr;
    // Past the last child the cursor returns to kNoCursor, so NextChild keeps answering null until
    // FirstChild restarts the walk.
    if (++cursor_ >= children_.size()) {
        cursor_ = kNoCursor;
        return nullptr;
    }
    return children_[cursor_].get();
}

XmlNode* XmlNode::FindChildElement(const char* name) const {
    if (name == nullptr) return nullptr;
    for (const auto& child : children_) {
        if (child->type_ == kElement && child->name_ && *child->name_ == name) return child.get();
    }
    return nullptr;
}

XmlNode* XmlNode::FindAttribute(const char* name) const {
    if (name == nullptr) return nullptr;
    for (const auto& child : children_) {
        if (child->type_ == kAttribute && child->name_ && *child->name_ == name) {
            return child.get();
        }
    }
    return nullptr;
}

XmlNode* XmlNode::FirstTextChild() const {
    for (const auto& child : children_) {
        if (child->type_ == kText) return child.get();
    }
    return nullptr;
}

const char* XmlNode::GetText(int* missing) const {
    const XmlNode* text = FirstTextChild();
    if (missing != nullptr) *missing = text == nullptr ? 1 : 0;
    if (text == nullptr) return nullptr;
    return text->name_ ? text->name_->c_str() : "";
}

int XmlNode::GetInt(int* missing) const {
    const char* p = GetText(missing);
    if (p == nullptr) return 0;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    std::int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Holding value at INT_MAX + 1 keeps a long run of digits from overflowing and leaves room
        // for INT_MIN. "-99999999999" gives -2147483648, and "3000000000" is cut to INT_MAX below.
        if (value > std::int64_t{INT_MAX} + 1) value = std::int64_t{INT_MAX} + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

bool XmlNode::GetBool(int* missing) const {
    const char* text = GetText(missing);
    if (text == nullptr) return false;
    // The comparison is exact, so "false" and " 0" read as true, and so does an empty text.
    return std::strcmp(text, kFalse) != 0 && std::strcmp(text, "0") != 0;
}

void XmlNode::SetText(const char* text) {
    XmlNode* node = FirstTextChild();
    // Unlike SetPostedText, this adds no text child, so it does nothing on an element made by
    // AddElement alone.
    if (node != nullptr) node->SetName(text == nullptr ? "" : text);
}

void XmlNode::SetPostedText(const char* text) {
    XmlNode* node = FirstTextChild();
    if (node == nullptr) node = AppendChild(std::make_unique<XmlNode>("", kText));
    node->SetName(text == nullptr ? "" : text);
    node->keepsReferences_ = true;
}

void XmlNode::SetInt(int value) {
    SetText(std::to_string(value).c_str());
}

void XmlNode::SetBool(bool value) {
    SetText(value ? kTrue : kFalse);
}

void XmlNode::Clear() {
    // Children are taken down one level at a time by their own destructors.
    children_.clear();
    // Resetting the cursor keeps NextChild from indexing the emptied vector.
    cursor_ = kNoCursor;
    name_.reset();
    value_.reset();
}

void XmlNode::AppendXml(std::string& out) const {
    if (type_ == kText) {
        if (name_) AppendEscaped(out, *name_, false, keepsReferences_);
        return;
    }
    if (type_ != kElement) return;
    const std::string name = name_ ? *name_ : std::string();
    out += "\n<";
    out += name;
    std::size_t i = 0;
    // Only attributes at the front of children_ reach the start tag. An attribute placed after a
    // text or an element goes to AppendXml in the second loop, which writes nothing for it.
    for (; i < children_.size() && children_[i]->type_ == kAttribute; ++i) {
        const XmlNode& attribute = *children_[i];
        out += ' ';
        if (attribute.name_) out += *attribute.name_;
        out += "=\"";
        if (attribute.value_) AppendEscaped(out, *attribute.value_, true);
        // Each attribute is followed by a space, so element a with attribute x="1" and text t is
        // written as "\n<a x="1" >t</a>".
        out += "\" ";
    }
    out += '>';
    for (; i < children_.size(); ++i)
        children_[i]->AppendXml(out);
    out += "</";
    out += name;
    out += '>';
}
