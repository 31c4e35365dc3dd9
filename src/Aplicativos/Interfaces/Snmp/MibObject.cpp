/*
 * Parses one OBJECT-TYPE's clauses from a MibReader into the public fields of a MibObject, and
 * checks integer values against the parsed constraint. Parse takes the clauses in fixed order and
 * hands SYNTAX to ParseSyntax. ParseSyntax sets syntax and a default ValueDescriptor, and calls
 * ParseConstraint when a parenthesis or brace follows on the same line. ParseConstraint replaces
 * the range, lists the enumeration or sets a DisplayString's size. Accepts reads only the
 * ValueDescriptor. Any failed step returns false at once, and fields already set keep their
 * values.
 */
#include "Aplicativos/Interfaces/Snmp/MibObject.h"

#include <limits>

namespace {

// FindKeyword's index becomes the stored code, so order matters: not-accessible 0, read-only 1 and
// read-write 2 match kNotAccessible, kReadOnly and kReadWrite, and the null ends the table.
const char* const kAccessWords[] = {"not-accessible", "read-only", "read-write", nullptr};
const char* const kStatusWords[] = {"mandatory", "optional", "current", nullptr};

constexpr std::int64_t kIntegerMax = 65535;
constexpr std::uint32_t kIntegerWords = 1;
constexpr std::uint32_t kInteger32Words = 2;

}  // namespace

bool MibObject::Parse(const std::string& objectName, MibReader& reader) {
    if (objectName.size() > kMaxNameChars) return false;
    name = objectName;
    if (!reader.ExpectWord("SYNTAX") || !ParseSyntax(reader)) return false;

    std::string word;
    if (!reader.ReadWord(word) || (word != "ACCESS" && word != "MAX-ACCESS")) return false;
    if (!reader.ReadWord(word)) return false;
    const std::uint16_t a = MibReader::FindKeyword(word, kAccessWords);
    if (a == MibReader::kNotFound) return false;
    access = a;

    if (!reader.ExpectWord("STATUS") || !reader.ReadWord(word)) return false;
    const std::uint16_t s = MibReader::FindKeyword(word, kStatusWords);
    if (s == MibReader::kNotFound) return false;
    status = s;

    if (!reader.ExpectWord("DESCRIPTION") || !reader.SkipText()) return false;

    // A next symbol 'I' is taken as the start of INDEX. Its single name may be bare or braced, and
    // both forms store it in indexName.
    if (reader.NextSymbol() == 'I') {
        if (!reader.ExpectWord("INDEX")) return false;
        const bool braced = reader.NextSymbol() == '{';
        if (braced && !reader.ExpectPunct('{')) return false;
        if (!reader.ReadWord(indexName) || indexName.size() > kMaxNameChars) return false;
        if (braced && !reader.ExpectPunct('}')) return false;
    }

    if (!reader.ExpectAssign() || !reader.ExpectPunct('{')) return false;
    if (!reader.ReadWord(parent) || parent.size() > kMaxNameChars) return false;
    std::int64_t n = 0;
    if (!reader.ReadNumber(n) || n < 0 || n > std::numeric_limits<std::uint32_t>::max())
        return false;
    number = static_cast<std::uint32_t>(n);
    return reader.ExpectPunct('}');
}

bool MibObject::ParseSyntax(MibReader& reader) {
    if (!reader.ReadWord(syntaxWord)) return false;
    // For SEQUENCE OF, syntaxWord ends up holding the entry type's name rather than the keyword,
    // and no constraint is read.
    if (syntaxWord == "SEQUENCE") {
        if (!reader.ExpectWord("OF") || !reader.ReadWord(syntaxWord)) return false;
        if (syntaxWord.size() > kMaxNameChars) return false;
        syntax = kTable;
        return true;
    }
    // Reset so a reused object never keeps an earlier object's range, enumeration or size.
    value = ValueDescriptor{};
    if (syntaxWord == "INTEGER") {
        syntax = kInteger;
        value.size = kIntegerWords;
        value.values = {0, kIntegerMax};
    } else if (syntaxWord == "Integer32") {
        syntax = kInteger;
        value.size = kInteger32Words;
        value.values = {std::numeric_limits<std::int32_t>::min(),
                        std::numeric_limits<std::int32_t>::max()};
    } else if (syntaxWord == "DisplayString") {
        syntax = kDisplayString;
    } else {
        if (syntaxWord.size() > kMaxNameChars) return false;
        syntax = kEntry;
    }
    // Only a '(' or '{' on the SYNTAX line itself starts a constraint; one on a later line is left
    // for the clauses that follow.
    if (reader.NextOnLineIs('(') || reader.NextOnLineIs('{')) return ParseConstraint(reader);
    return true;
}

bool MibObject::ParseConstraint(MibReader& reader) {
    if (reader.NextSymbol() == '{') {
        // An enumeration of name(number) pairs.
        if (syntax != kInteger || !reader.ExpectPunct('{')) return false;
        value.kind = kEnumeration;
        value.values.clear();
        for (;;) {
            std::string label;
            std::int64_t n = 0;
            if (!reader.ReadWord(label) || !reader.ExpectPunct('(') || !reader.ReadNumber(n) ||
                !reader.ExpectPunct(')'))
                return false;
            // Checked before the push, so at most kMaxEnumValues numbers are kept and one more
            // fails the parse.
            if (value.values.size() == kMaxEnumValues) return false;
            value.values.push_back(n);
            if (reader.NextSymbol() == ',') {
                reader.ExpectPunct(',');
                continue;
            }
            return reader.ExpectPunct('}');
        }
    }
    if (!reader.ExpectPunct('(')) return false;
    std::int64_t low = 0;
    std::int64_t high = 0;
    if (reader.NextSymbol() == 'S') {
        if (syntax != kDisplayString || !reader.ExpectWord("SIZE") || !reader.ExpectPunct('(') ||
            !reader.ReadNumber(low) || !reader.ExpectPunct('.') || !reader.ExpectPunct('.') ||
            !reader.ReadNumber(high) || !reader.ExpectPunct(')') || !reader.ExpectPunct(')'))
            return false;
        // SIZE (0..16) gives 16 words. A negative low bound, a reversed range or a span above
        // kMaxFieldWords fails.
        if (low < 0 || high < low || high - low > kMaxFieldWords) return false;
        value.size = static_cast<std::uint32_t>(high - low);
        return true;
    }
    if (syntax != kInteger || !reader.ReadNumber(low) || !reader.ExpectPunct('.') ||
        !reader.ExpectPunct('.') || !reader.ReadNumber(high) || !reader.ExpectPunct(')'))
        return false;
    if (high < low) return false;
    // An explicit range replaces the default bounds, while size keeps the base type's width, e.g.
    // INTEGER (1..10) stays 1 word.
    value.kind = kRange;
    value.values = {low, high};
    return true;
}

bool MibObject::Accepts(std::int64_t v) const {
    if (value.kind == kEnumeration) {
        for (std::int64_t e : value.values) {
            if (e == v) return true;
        }
        return false;
    }
    // Anything but a two-element range accepts nothing, as with a DisplayString whose values are
    // empty. A plain INTEGER accepts 0..65535.
    return value.values.size() == 2 && v >= value.values[0] && v <= value.values[1];
}
