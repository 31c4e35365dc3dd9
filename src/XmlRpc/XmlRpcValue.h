#pragma once
// The XML-RPC variant: every parameter, result and fault of both programs' calls.
//
// Wire form written (no white space between tags; texts are ISO-8859-1 here, UTF-8 on the wire):
//   invalid    nothing
//   boolean    <value><boolean>1</boolean></value>
//   int        <value><i4>-5</i4></value>
//   double     <value><double>1.500000</double></value>      "%f" when that keeps the value
//   string     <value>a &lt; b</value>                        no <string> tag
//   dateTime   <value><dateTime.iso8601>20240102T03:04:05</dateTime.iso8601></value>
//   base64     <value><base64>QQ==</base64></value>           a line feed after every 72 chars
//   array      <value><array><data>...values...</data></array></value>
//   struct     <value><struct><member><name>a</name>...value...</member>...</struct></value>
//
// Read: the same, plus <int> for <i4>, <string>, bare text, and white space between tags.
// Anything else (<nil/>, <i8>, an int beyond 32 bits, a text beyond ISO-8859-1, nesting deeper
// than XmlRpcUtil::kMaxNesting) fails the read instead of becoming some other value.
//
// Wrong-kind access raises XmlRpcError with one of the texts "XmlRpc type error", "XmlRpc type
// error: expected an array", "XmlRpc range error: array index too large", "XmlRpc type error:
// expected a struct". toXml raises XmlRpcError for a value the wire cannot carry (a text with a
// control character, a double that is not finite).

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

class XmlRpcValue {
public:
    enum Type {
        TypeInvalid = 0,
        TypeBoolean = 1,
        TypeInt = 2,
        TypeDouble = 3,
        TypeString = 4,
        TypeDateTime = 5,
        TypeBase64 = 6,
        TypeArray = 7,
        TypeStruct = 8,
    };

    // The fields exactly as written: the year as 2024, the month from 1 to 12.
    struct DateTime {
        std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        bool operator==(const DateTime&) const = default;
    };
    using BinaryData = std::vector<unsigned char>;
    using ValueArray = std::vector<XmlRpcValue>;
    // Ordered by name, byte-wise ascending.
    using ValueStruct = std::map<std::string, XmlRpcValue>;

    // The process-wide double format.
    static constexpr const char* kDoubleFormat = "%f";

    XmlRpcValue() = default;
    XmlRpcValue(bool value) : value_(value) {}                      // NOLINT: a value of that kind
    XmlRpcValue(int value) : value_(std::int32_t{value}) {}         // NOLINT
    XmlRpcValue(double value) : value_(value) {}                    // NOLINT
    XmlRpcValue(const char* value) : value_(std::string(value)) {}  // NOLINT
    XmlRpcValue(const std::string& value) : value_(value) {}        // NOLINT
    XmlRpcValue(const DateTime& value) : value_(value) {}           // NOLINT
    XmlRpcValue(const BinaryData& value) : value_(value) {}         // NOLINT
    explicit XmlRpcValue(const ValueArray& value) : value_(value) {}
    explicit XmlRpcValue(const ValueStruct& value) : value_(value) {}
    // Reads one <value> at offset (see fromXml); invalid when it fails.
    XmlRpcValue(const std::string& xml, std::size_t& offset);

    XmlRpcValue(const XmlRpcValue&) = default;
    XmlRpcValue(XmlRpcValue&&) noexcept = default;
    XmlRpcValue& operator=(const XmlRpcValue& other);
    XmlRpcValue& operator=(XmlRpcValue&& other) noexcept = default;
    XmlRpcValue& operator=(int value);
    XmlRpcValue& operator=(bool value);
    XmlRpcValue& operator=(double value);
    XmlRpcValue& operator=(const char* value);
    XmlRpcValue& operator=(const std::string& value);

    bool operator==(const XmlRpcValue& other) const { return value_ == other.value_; }

    Type getType() const { return static_cast<Type>(value_.index()); }
    bool valid() const { return getType() != TypeInvalid; }
    // The value becomes invalid.
    void clear() { value_ = std::monostate{}; }
    // Length of a string, bytes of base64, elements of an array, members of a struct.
    int size() const;

    // Typed access. The writable forms turn an invalid value into an empty value of the kind;
    // any other kind raises "XmlRpc type error". The read-only forms raise for every other kind.
    bool& asBool();
    std::int32_t& asInt();
    double& asDouble();
    std::string& asString();
    DateTime& asDateTime();
    BinaryData& asBinary();
    ValueArray& asArray();
    ValueStruct& asStruct();
    bool asBool() const;
    std::int32_t asInt() const;
    double asDouble() const;
    const std::string& asString() const;
    const DateTime& asDateTime() const;
    const BinaryData& asBinary() const;
    const ValueArray& asArray() const;
    const ValueStruct& asStruct() const;

    // Element i. Writing grows an array (an invalid value becomes one) to i + 1 elements.
    XmlRpcValue& operator[](int i);
    const XmlRpcValue& operator[](int i) const;
    // Member by name; an invalid value becomes a struct and an absent member is created.
    XmlRpcValue& operator[](const std::string& name);
    XmlRpcValue& operator[](const char* name) { return (*this)[std::string(name)]; }
    bool hasMember(const std::string& name) const;

    std::string toXml() const;
    // Reads one <value> element at offset. On success moves past its </value> and answers true;
    // on failure leaves offset, makes the value invalid and answers false.
    bool fromXml(const std::string& xml, std::size_t& offset);

private:
    bool read(const std::string& xml, std::size_t& offset, int depth);
    bool readArray(const std::string& xml, std::size_t& offset, int depth);
    bool readStruct(const std::string& xml, std::size_t& offset, int depth);
    void write(std::string& out) const;
    void assertType(Type type);

    std::variant<std::monostate, bool, std::int32_t, double, std::string, DateTime, BinaryData,
                 ValueArray, ValueStruct>
        value_;
};
