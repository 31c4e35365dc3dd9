#pragma once
// Text helpers shared by the value reader and the request and response readers, the limits of
// what is read from a peer, and the transport's log and error channels.
//
// The transport reads XML by plain scanning; a position is an index into the text. White space
// is space, tab, line feed, vertical tab, form feed and carriage return.
//
// Texts of the system are ISO-8859-1; on the wire they are UTF-8. The entity codec knows the five
// named entities (&lt; &gt; &amp; &apos; &quot;) and, when reading, numeric references (&#65;
// &#x41;); the writer also sends a carriage return as &#13; so that an XML reader does not fold
// it into a line feed.

#include <cstddef>
#include <string>

class XmlRpcUtil {
public:
    // Bounds on everything read from a peer.
    static constexpr std::size_t kMaxHeaderBytes = 8 * 1024;
    static constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
    static constexpr int kMaxNesting = 64;
    // Longest line handed to the log or error channel.
    static constexpr std::size_t kMaxMessageChars = 1023;

    // Sent as "User-Agent" by the client and as "Server" by the server.
    static constexpr const char* kBanner = "OrvoXmlRpc/1.0";

    class LogHandler {
    public:
        virtual ~LogHandler() = default;
        virtual void log(int level, const char* text) = 0;
    };
    class ErrorHandler {
    public:
        virtual ~ErrorHandler() = default;
        virtual void error(const char* text) = 0;
        // The report with its kind: the format it was made from, the same for every report of
        // one kind whatever its values (a handler that counts repeats counts by it).
        virtual void report(const char* /*kind*/, const char* text) { error(text); }
    };

    // The handlers are process-wide; the defaults write a line to the debug output. A null
    // handler restores the default. The handler must outlive every use of the transport.
    static void setLogHandler(LogHandler* handler);
    static void setErrorHandler(ErrorHandler* handler);
    // Log calls of the transport use levels 1 to 5; with the verbosity at 0 nothing is logged.
    static void setVerbosity(int level);
    static int getVerbosity();

    static void log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void error(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Skips white space; when the text there begins with tag, moves past both and answers true.
    static bool nextTagIs(const char* tag, const std::string& xml, std::size_t& offset);
    // Skips white space; when a '<' follows, answers the text up to and including the next '>'
    // (or to the end) and moves past it; else answers "" and leaves the position.
    static std::string getNextTag(const std::string& xml, std::size_t& offset);
    // Searches for tag from the position on; when found, moves just past it.
    static bool findTag(const char* tag, const std::string& xml, std::size_t& offset);
    // The text between tag and its closing tag, searched from the position on; moves past the
    // closing tag. "" (position unchanged) when either is missing.
    static std::string parseTag(const char* tag, const std::string& xml, std::size_t& offset);

    // The five entities (and a carriage return as &#13;); every other byte is copied.
    static std::string xmlEncode(const std::string& raw);
    // The five entities and numeric references (a reference becomes the character's UTF-8
    // bytes); an '&' that starts none of them is copied as it stands.
    static std::string xmlDecode(const std::string& encoded);

    // ISO-8859-1 to UTF-8. False when the text holds a character XML cannot carry (a control
    // character other than tab, line feed and carriage return).
    static bool toUtf8(const std::string& latin1, std::string& utf8);
    // UTF-8 to ISO-8859-1. False for malformed UTF-8, a character beyond U+00FF, or one that XML
    // cannot carry.
    static bool fromUtf8(const std::string& utf8, std::string& latin1);

    static bool isSpace(char c);
};
