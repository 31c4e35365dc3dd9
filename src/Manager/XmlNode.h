#pragma once
// A node of the manager's small XML tree: an element, an attribute or a text. An element owns its
// children in insertion order; the attributes of an element come first, then its texts and
// elements. The configuration file and the web console's pages are built from these nodes.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class XmlNode {
public:
    enum Type { kNone = 0, kElement = 1, kAttribute = 2, kText = 3 };

    XmlNode() = default;
    XmlNode(const char* name, int type) { Set(name, type); }
    virtual ~XmlNode();
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

    // Sets name (copied) and type; a null text changes nothing.
    void Set(const char* text, int type);
    void SetName(const char* text);
    void SetAttrValue(const char* text);
    // Null when not set.
    const char* GetAttrValue() const;
    // The element or attribute name, or the text of a text node; null when not set.
    const char* GetName() const;
    int GetType() const { return type_; }
    std::size_t ChildCount() const { return children_.size(); }
    // The child at `index`, or null; leaves the cursor alone.
    XmlNode* ChildAt(std::size_t index) const {
        return index < children_.size() ? children_[index].get() : nullptr;
    }

    // Appends an owned child; a null node is ignored (and the answer is null).
    XmlNode* AppendChild(std::unique_ptr<XmlNode> node);
    XmlNode* AddElement(const char* name);
    // A new element child holding one text node with `text` (a null text gives an empty one).
    XmlNode* AddTextElement(const char* name, const char* text);
    XmlNode* AddIntElement(const char* name, int value);
    XmlNode* AddBoolElement(const char* name, bool value);
    // A new element child holding a text that a browser posted from a page: the character
    // references it wrote for characters the page's charset lacks ("&#321;") stay references, so
    // that a reader of the XML sees the characters typed; any other '&' is escaped as usual.
    XmlNode* AddPostedTextElement(const char* name, const char* text);

    // Walk over the children: FirstChild moves the cursor to the first child, NextChild to the
    // next one; both answer the child under the cursor, or null past the end.
    XmlNode* FirstChild();
    XmlNode* NextChild();

    // First element / attribute child of exactly that name (case-sensitive), or null.
    XmlNode* FindChildElement(const char* name) const;
    XmlNode* FindAttribute(const char* name) const;

    // The text of the first text child. When there is none: null, 0 or false, and *missing := 1;
    // otherwise *missing := 0. `missing` may be null.
    const char* GetText(int* missing = nullptr) const;
    // Decimal value of the text: leading blanks and a sign accepted, reading stops at the first
    // non-digit, no digits give 0; values beyond int are held at its limits.
    int GetInt(int* missing = nullptr) const;
    // False for "FALSE" and "0", true for any other text.
    bool GetBool(int* missing = nullptr) const;
    // Replace the text of the first text child; nothing when there is none.
    void SetText(const char* text);
    void SetInt(int value);
    void SetBool(bool value);
    // Replaces the text of the first text child (or adds one) by a posted text, as above.
    void SetPostedText(const char* text);

    // Deletes every child and forgets name and value.
    void Clear();

    // Appends the node's XML text: an element starts on a new line, its attributes follow its
    // name, its end tag follows its last child directly; texts and attribute values are escaped.
    void AppendXml(std::string& out) const;

private:
    XmlNode* FirstTextChild() const;

    int type_ = kNone;
    std::optional<std::string> name_;
    std::optional<std::string> value_;
    std::vector<std::unique_ptr<XmlNode>> children_;
    std::size_t cursor_ = kNoCursor;
    // A text node whose character references are written as they are.
    bool keepsReferences_ = false;

    static constexpr std::size_t kNoCursor = static_cast<std::size_t>(-1);
};
