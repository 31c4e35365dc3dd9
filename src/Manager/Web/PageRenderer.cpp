/*
 * Turns an XML document into a page with the XSLT style sheet named by its xml-stylesheet
 * instruction. Render takes that name from StylesheetOf and gets the compiled sheet from Sheet,
 * which parses it once from the directory and keeps it in sheets_ until destruction. Render then
 * parses the document, applies the sheet under security preferences that forbid writing files,
 * creating directories and network access, and writes the result out with a content type built
 * from the sheet's output method and encoding. While each library call runs, ErrorCapture collects
 * the libxml and libxslt messages into the caller's error text. WantsHtml is true when the accept
 * text holds text/html in any case and XML was not asked for.
 */
#include "Manager/Web/PageRenderer.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

constexpr const char* kStylesheetInstruction = "<?xml-stylesheet";
// What one render keeps of the library's error messages.
constexpr std::size_t kMaxErrorText = 512;

// Collects the library's error messages of one call into a bounded text (the library would
// otherwise print them on stderr).
void CollectError(void* context, const char* format, ...) {
    auto* sink = static_cast<std::string*>(context);
    // Once the text reaches kMaxErrorText, later messages are dropped.
    if (sink == nullptr || sink->size() >= kMaxErrorText) return;
    char line[256];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts each message to 255 characters plus its terminator.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    sink->append(line);
    // Cuts the text back to the bound, e.g. 500 + 30 characters gives 512.
    if (sink->size() > kMaxErrorText) sink->resize(kMaxErrorText);
}

// Sends the library's messages to the sink while it lives.
class ErrorCapture {
public:
    explicit ErrorCapture(std::string& sink) {
        // Each library's handler is set on its own; the context is the sink's address, so the sink
        // must outlive the capture.
        xmlSetGenericErrorFunc(&sink, CollectError);
        xsltSetGenericErrorFunc(&sink, CollectError);
    }
    // Unhooks the sink so later messages are not written into a string that may be gone.
    ~ErrorCapture() {
        xmlSetGenericErrorFunc(nullptr, nullptr);
        xsltSetGenericErrorFunc(nullptr, nullptr);
    }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;
};

// A plain file name of the style sheet directory: letters, digits, '.', '_' and '-', ending in
// ".xsl", never "." or "..".
bool IsSheetName(const std::string& name) {
    static const std::string kSuffix = ".xsl";
    // At least one character must come before ".xsl", so ".xsl" fails and "a.xsl" passes; refusing
    // ".." also rules out "." and "..", and '/' is never plain.
    if (name.size() <= kSuffix.size() ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0 ||
        name.find("..") != std::string::npos) {
        return false;
    }
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!plain) return false;
    }
    return true;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only the text is lowered, so part must already be lower case; e.g. "TEXT/HTML" matches
// "text/html".
bool ContainsNoCase(const std::string& text, const std::string& part) {
    if (part.size() > text.size()) return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < part.size() && Lower(text[i + k]) == part[k])
            ++k;
        if (k == part.size()) return true;
    }
    return false;
}

}  // namespace

PageRenderer::PageRenderer(const std::string& directory) : directory_(directory) {
    // call_once sets the libraries up once per process, however many renderers are made.
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xsltInit();
    });
    // Drops a trailing '/' so that directory_ + "/" + name has a single separator.
    if (!directory_.empty() && directory_.back() == '/') directory_.pop_back();
    security_ = xsltNewSecurityPrefs();
    if (security_ != nullptr) {
        xsltSetSecurityPrefs(security_, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
        xsltSetSecurityPrefs(security_, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
        xsltSetSecurityPrefs(security_, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
        xsltSetSecurityPrefs(security_, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
    }
}

PageRenderer::~PageRenderer() {
    for (auto& [name, sheet] : sheets_) {
        if (sheet != nullptr) xsltFreeStylesheet(sheet);
    }
    if (security_ != nullptr) xsltFreeSecurityPrefs(security_);
}

std::string PageRenderer::StylesheetOf(const std::string& xml) {
    const std::size_t at = xml.find(kStylesheetInstruction);
    if (at == std::string::npos) return "";
    const std::size_t end = xml.find("?>", at);
    if (end == std::string::npos) return "";
    const std::string instruction = xml.substr(at, end - at);
    const std::size_t href = instruction.find("href=");
    // href + 5 is the character right after "href=", which must exist and be a quote:
    // "href='a.xsl'" gives "a.xsl", while "href = \"a.xsl\"" gives "".
    if (href == std::string::npos || href + 5 >= instruction.size()) return "";
    const char quote = instruction[href + 5];
    if (quote != '"' && quote != '\'') return "";
    const std::size_t close = instruction.find(quote, href + 6);
    if (close == std::string::npos) return "";
    return instruction.substr(href + 6, close - href - 6);
}

bool PageRenderer::WantsHtml(const char* accept, bool xmlAsked) {
    return !xmlAsked && accept != nullptr && ContainsNoCase(accept, "text/html");
}

_xsltStylesheet* PageRenderer::Sheet(const std::string& name, std::string& error) {
    const auto kept = sheets_.find(name);
    // Only names that parsed are stored, so a stored name has already passed IsSheetName; a sheet
    // that failed is tried again on each render.
    if (kept != sheets_.end()) return kept->second;
    if (!IsSheetName(name)) {
        error = "style sheet name refused: " + name;
        return nullptr;
    }
    const std::string path = directory_ + "/" + name;
    xsltStylesheetPtr sheet = nullptr;
    {
        // The block ends the capture before returning, so the handlers are not left set.
        ErrorCapture capture(error);
        sheet = xsltParseStylesheetFile(reinterpret_cast<const xmlChar*>(path.c_str()));
    }
    if (sheet == nullptr) {
        // Library messages take precedence; this text is used only when the library wrote none.
        if (error.empty()) error = "cannot read the style sheet " + path;
        return nullptr;
    }
    sheets_.emplace(name, sheet);
    return sheet;
}

bool PageRenderer::Render(const std::string& xml, std::string& html, std::string& contentType,
                          std::string& error) {
    error.clear();
    const std::string name = StylesheetOf(xml);
    if (name.empty()) {
        error = "the document names no style sheet";
        return false;
    }
    // xmlReadMemory takes an int length.
    if (xml.size() > static_cast<std::size_t>(INT_MAX)) {
        error = "document too long";
        return false;
    }
    xsltStylesheetPtr sheet = Sheet(name, error);
    if (sheet == nullptr) return false;

    ErrorCapture capture(error);
    // The document's base is the style sheet directory, where a relative document() looks.
    const std::string base = directory_ + "/page.xml";
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), base.c_str(), nullptr,
                                  XML_PARSE_NONET);
    if (doc == nullptr) {
        if (error.empty()) error = "the document is not well-formed";
        return false;
    }
    xsltTransformContextPtr context = xsltNewTransformContext(sheet, doc);
    if (context == nullptr) {
        xmlFreeDoc(doc);
        if (error.empty()) error = "no transform context";
        return false;
    }
    if (security_ != nullptr) xsltSetCtxtSecurityPrefs(security_, context);
    xmlDocPtr result = xsltApplyStylesheetUser(sheet, doc, nullptr, nullptr, nullptr, context);
    // The context state is checked as well, since a result can come back after the transform
    // reported an error.
    const bool failed = result == nullptr || context->state != XSLT_STATE_OK;
    xsltFreeTransformContext(context);
    xmlFreeDoc(doc);
    if (failed) {
        if (result != nullptr) xmlFreeDoc(result);
        if (error.empty()) error = "the style sheet " + name + " failed";
        return false;
    }
    xmlChar* text = nullptr;
    int length = 0;
    const int saved = xsltSaveResultToString(&text, &length, result, sheet);
    xmlFreeDoc(result);
    // A negative length is refused before it is cast to a size.
    if (saved != 0 || length < 0) {
        if (text != nullptr) xmlFree(text);
        if (error.empty()) error = "the page could not be written";
        return false;
    }
    // A null text with a length of 0 gives an empty page.
    html.assign(text != nullptr ? reinterpret_cast<const char*>(text) : "",
                static_cast<std::size_t>(length));
    if (text != nullptr) xmlFree(text);
    const char* charset = sheet->encoding != nullptr
                              ? reinterpret_cast<const char*>(sheet->encoding)
                              : kDefaultCharset;
    const std::string method =
        sheet->method != nullptr ? reinterpret_cast<const char*>(sheet->method) : "html";
    // E.g. method="text" with encoding "UTF-8" gives "text/plain; charset=UTF-8"; with no method,
    // the answer is text/html.
    contentType = method == "xml"    ? "application/xml"
                  : method == "text" ? "text/plain"
                                     : "text/html";
    contentType += std::string("; charset=") + charset;
    return true;
}
