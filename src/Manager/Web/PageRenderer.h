#pragma once
// Turns a page's XML document into the HTML a browser shows, on the server, with the XSL style
// sheet the document names in its <?xml-stylesheet href="..."?> instruction (libxslt), so that
// the console works in browsers that have no XSLT of their own.
//
// Style sheets are read from one directory only (a plain file name ending in ".xsl"), parsed the
// first time a page names them and kept until the renderer goes. They may include their
// neighbours and read files with document(); they may not write files, make directories or reach
// the network. One thread uses a renderer at a time (the web server's).

#include <cstddef>
#include <map>
#include <string>

struct _xsltStylesheet;
struct _xsltSecurityPrefs;

class PageRenderer {
public:
    // The content type of what Render produces when the style sheet names no encoding.
    static constexpr const char* kDefaultCharset = "ISO-8859-1";
    // The form or query variable that asks for the XML document itself.
    static constexpr const char* kXmlVariable = "xml";

    explicit PageRenderer(const std::string& directory);
    ~PageRenderer();
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;

    // The style sheet an XML text names, or "" when it names none.
    static std::string StylesheetOf(const std::string& xml);
    // Whether a request with this Accept header (null: none) wants HTML rather than the XML
    // document: it names text/html and did not ask for the XML with the variable.
    static bool WantsHtml(const char* accept, bool xmlAsked);

    // Applies the style sheet the XML text names. On success html holds the page and
    // contentType its type with charset; else false and error says why.
    bool Render(const std::string& xml, std::string& html, std::string& contentType,
                std::string& error);
    // Parsed style sheets kept.
    std::size_t Kept() const { return sheets_.size(); }

private:
    // The parsed sheet, parsing it on first use; null when it cannot.
    _xsltStylesheet* Sheet(const std::string& name, std::string& error);

    std::string directory_;
    std::map<std::string, _xsltStylesheet*> sheets_;
    _xsltSecurityPrefs* security_ = nullptr;
};
