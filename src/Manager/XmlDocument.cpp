#include "Manager/XmlDocument.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "Platform/FileSystem.h"
#include "RTOS/DebugPrint.h"
#include "Util/BString.h"

namespace {

constexpr std::size_t kMaxCharRefDigits = 6;
constexpr unsigned kMaxCharRef = 255;

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// Decodes the five predefined entity references and character references up to kMaxCharRef in
// one pass; anything else that starts with '&' stays as it is.
std::string DecodeEntities(std::string_view in) {
    static constexpr struct {
        const char* reference;
        char value;
    } kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        if (in[i] != '&') {
            out += in[i++];
            continue;
        }
        bool decoded = false;
        for (const auto& entity : kEntities) {
            const std::size_t n = std::strlen(entity.reference);
            if (in.compare(i, n, entity.reference) == 0) {
                out += entity.value;
                i += n;
                decoded = true;
                break;
            }
        }
        if (!decoded && i + 1 < in.size() && in[i + 1] == '#') {
            std::size_t j = i + 2;
            const bool hex = j < in.size() && (in[j] == 'x' || in[j] == 'X');
            if (hex) ++j;
            const std::size_t digitsStart = j;
            unsigned value = 0;
            for (; j < in.size() && j - digitsStart < kMaxCharRefDigits; ++j) {
                const char c = in[j];
                unsigned digit;
                if (c >= '0' && c <= '9') {
                    digit = static_cast<unsigned>(c - '0');
                } else if (hex && c >= 'a' && c <= 'f') {
                    digit = static_cast<unsigned>(c - 'a' + 10);
                } else if (hex && c >= 'A' && c <= 'F') {
                    digit = static_cast<unsigned>(c - 'A' + 10);
                } else {
                    break;
                }
                value = value * (hex ? 16 : 10) + digit;
            }
            if (j > digitsStart && j < in.size() && in[j] == ';' && value != 0 &&
                value <= kMaxCharRef) {
                out += static_cast<char>(value);
                i = j + 1;
                decoded = true;
            }
        }
        if (!decoded) out += in[i++];
    }
    return out;
}

std::string StripAndDecode(const char* p, std::size_t n) {
    std::string kept;
    kept.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!IsControl(static_cast<unsigned char>(p[i]))) kept += p[i];
    }
    return DecodeEntities(kept);
}

bool EndsAttributeName(char c) {
    return c == ' ' || c == '<' || c == '>' || c == '?' || c == '!';
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

}  // namespace

void XmlDocument::Clear() {
    top_.reset();
    text_.clear();
    text_.shrink_to_fit();
}

XmlNode* XmlDocument::GetRootElement() const {
    if (top_ == nullptr) return nullptr;
    for (std::size_t i = 0; i < top_->ChildCount(); ++i) {
        XmlNode* child = top_->ChildAt(i);
        if (child->GetType() == XmlNode::kElement) return child;
    }
    return nullptr;
}

int XmlDocument::LoadFile(const char* path) {
    Clear();
    if (path == nullptr) return 0;
    std::FILE* f = platform::FileSystem::Open(path, "rb");
    if (f == nullptr) return 0;
    std::vector<char> raw;
    char block[4096];
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(block, 1, sizeof(block), f);
        if (raw.size() + n > kMaxDocumentBytes) {
            DebugPrintf("XmlDocument: %s passa de %zu bytes\n", path, kMaxDocumentBytes);
            ok = false;
            break;
        }
        raw.insert(raw.end(), block, block + n);
        if (n < sizeof(block)) {
            ok = std::ferror(f) == 0;
            break;
        }
    }
    std::fclose(f);
    if (!ok || raw.empty()) return 0;
    // Files written on another system may end their lines with CR LF.
    text_.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        text_.push_back(raw[i]);
    }
    top_ = std::make_unique<XmlNode>(kTopName, XmlNode::kElement);
    return Parse(*top_, 0, text_.size(), false, 0);
}

int XmlDocument::LoadBuffer(const char* text, std::size_t length) {
    Clear();
    if (text == nullptr) return 0;
    if (length > kMaxDocumentBytes) return 0;
    text_.assign(text, text + length);
    top_ = std::make_unique<XmlNode>(kTopName, XmlNode::kElement);
    return Parse(*top_, 0, text_.size(), false, 0);
}

void XmlDocument::AppendText(XmlNode& node, std::size_t from, std::size_t end) const {
    const std::string text =
        end > from ? StripAndDecode(text_.data() + from, end - from) : std::string();
    node.AppendChild(std::make_unique<XmlNode>(text.c_str(), XmlNode::kText));
}

bool XmlDocument::ReadAttribute(std::size_t at, std::size_t from, std::size_t end,
                                std::string& name, std::string& value, std::size_t& last,
                                bool& tooLong) const {
    tooLong = false;
    name.clear();
    value.clear();
    // The name runs back from the '=' to the nearest blank or markup character.
    std::size_t begin = at;
    while (begin > from && !EndsAttributeName(text_[begin - 1]))
        --begin;
    for (std::size_t k = begin; k < at; ++k) {
        if (!IsQuote(text_[k])) name += text_[k];
    }
    std::size_t open = at + 1;
    while (open < end && !IsQuote(text_[open]))
        ++open;
    if (open >= end) return false;
    std::size_t close = open + 1;
    while (close < end && !IsQuote(text_[close]))
        ++close;
    if (close >= end) return false;
    value = DecodeEntities(std::string_view(text_.data() + open + 1, close - open - 1));
    last = close;
    if (name.size() > kMaxNameChars || value.size() > kMaxNameChars) {
        tooLong = true;
        return false;
    }
    return true;
}

// The characters [from, end) become children of `node`. `inStartTag`: the range begins inside
// the start tag of `node`, right after the blank that ended its name, so its attributes come
// first. Answers 1 when the range parsed, 0 when it did not (a start tag left open, a refused
// name). The walk follows the markup one character at a time:
//   collect: 0 idle, 1 collecting a tag name, 2 the tag name just ended (at a blank or '>');
//   while an element is open at this level, every tag up to its end tag belongs to its content
//   and is skipped here; the content is parsed once the end tag is seen.
int XmlDocument::Parse(XmlNode& node, std::size_t from, std::size_t end, bool inStartTag,
                       int depth) {
    if (depth > kMaxDepth) {
        DebugPrintf("XmlDocument: mais de %d niveis\n", kMaxDepth);
        return 0;
    }
    if (end > text_.size()) end = text_.size();

    std::string tag;  // the current tag name
    int collect = 0;
    bool open = false;  // an element is open at this level
    std::string openName;
    std::string awaitedEnd;
    std::size_t contentStart = 0;
    bool contentInStartTag = false;
    std::size_t textStart = from;
    std::size_t lastLt = from;
    std::string attrName;
    std::string attrValue;
    bool noteLt = false, noteGt = false, noteQuestion = false, noteBlank = false;
    bool noteSlash = false, noteEquals = false, inTag = false;
    bool markup = inStartTag;  // from a '<' to the next '>'
    bool textOnly = true;      // no '<' seen yet
    int result = 0;

    for (std::size_t i = from; i < end; ++i) {
        const char c = text_[i];
        switch (c) {
            case ' ':
                noteBlank = true;
                if (collect == 1) collect = 2;
                break;
            case '!':
                collect = 0;
                break;
            case '/':
                noteSlash = true;
                break;
            case '<':
                noteLt = true;
                inTag = true;
                textOnly = false;
                tag.clear();
                collect = 0;
                markup = true;
                lastLt = i;
                break;
            case '=':
                if (markup) noteEquals = true;
                break;
            case '>':
                noteGt = true;
                collect = 2;
                textStart = i + 1;
                markup = false;
                break;
            case '?':
                noteQuestion = true;
                collect = 0;
                break;
            default:
                break;
        }

        if (collect == 1) {
            if (tag.size() > kMaxNameChars) {  // a name and the '/' of an end tag
                DebugPrintf("XmlDocument: nome com mais de %zu caracteres\n", kMaxNameChars);
                return 0;
            }
            tag += c;
        } else if (collect == 2) {
            std::string_view bare(tag);
            if (noteSlash && !bare.empty() && bare.back() == '/') bare.remove_suffix(1);
            if (inTag) {
                inTag = false;
                if (!open) {
                    // A start tag opens an element at this level; "<?", "<!" and "</" alone
                    // leave no name and open nothing.
                    if (bare.size() > kMaxNameChars) {
                        DebugPrintf("XmlDocument: nome com mais de %zu caracteres\n",
                                    kMaxNameChars);
                        return 0;
                    }
                    if (!bare.empty()) {
                        open = true;
                        openName = bare;
                        awaitedEnd = "/" + openName;
                        contentStart = i + 1;
                        contentInStartTag = c == ' ';
                    }
                } else if (tag == awaitedEnd) {
                    XmlNode* child = node.AppendChild(
                        std::make_unique<XmlNode>(openName.c_str(), XmlNode::kElement));
                    const int r = Parse(*child, contentStart, lastLt, contentInStartTag, depth + 1);
                    if (r == 0) return 0;
                    result = r;
                    open = false;
                } else {
                    result = 0;  // a tag of a descendant: parsed with its ancestor's content
                }
            }
            if (noteSlash && noteGt && open && bare == openName) {
                // An empty-element tag: no content, one empty text.
                XmlNode* child = node.AppendChild(
                    std::make_unique<XmlNode>(openName.c_str(), XmlNode::kElement));
                AppendText(*child, i + 1, i + 1);
                result = 1;
                open = false;
            }
            noteSlash = false;
        }

        if (noteLt) {
            noteLt = false;
            collect = 1;
        } else if (noteGt) {
            noteGt = false;
            collect = 0;
        } else if (noteQuestion) {
            noteQuestion = false;
            collect = 0;
        } else if (noteBlank) {
            noteBlank = false;
            collect = 0;
        } else if (noteEquals) {
            noteEquals = false;
            std::size_t last = i;
            bool tooLong = false;
            if (!ReadAttribute(i, from, end, attrName, attrValue, last, tooLong)) {
                if (tooLong) {
                    DebugPrintf("XmlDocument: atributo com mais de %zu caracteres\n",
                                kMaxNameChars);
                    return 0;
                }
                break;  // no quoted value: the scan of this range ends
            }
            i = last;
            if (!open) {
                XmlNode* attribute = node.AppendChild(
                    std::make_unique<XmlNode>(attrName.c_str(), XmlNode::kAttribute));
                attribute->SetAttrValue(attrValue.c_str());
            }
        }
    }

    if (textOnly) {
        AppendText(node, textStart, end);
        result = 1;
    }
    return result;
}

void XmlDocument::SaveToString(std::string& out) const {
    if (top_ == nullptr) return;
    // The top node's attributes are the declaration's; they are not written again.
    std::size_t i = 0;
    while (i < top_->ChildCount() && top_->ChildAt(i)->GetType() == XmlNode::kAttribute)
        ++i;
    for (; i < top_->ChildCount(); ++i)
        top_->ChildAt(i)->AppendXml(out);
}

void XmlDocument::SaveToString(BString& out) const {
    std::string text;
    SaveToString(text);
    out.Append(text.data(), text.size());
}

int XmlDocument::SaveFile(const char* path) const {
    if (top_ == nullptr || path == nullptr) return 0;
    std::string text = kDeclaration;
    SaveToString(text);
    return platform::FileSystem::ReplaceFile(path, text.data(), text.size()) ? 1 : 0;
}
