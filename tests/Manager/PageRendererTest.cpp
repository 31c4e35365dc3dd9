// Server-side rendering of the web console's pages: the style sheet a page names is applied with
// libxslt, kept once parsed, and anything that does not fit (no sheet, a sheet outside the
// directory, a document that is not XML) is refused with a reason instead of a page.

#include "Manager/Web/PageRenderer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/TempDir.h"

namespace {

// Builds a Latin-1 document whose xml-stylesheet instruction names the given sheet, followed by
// the body.
std::string Page(const std::string& sheet, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><?xml-stylesheet type=\"text/xsl\" "
           "href=\"" +
           sheet + "\"?>\n" + body;
}

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Includes part.xsl by a relative href, writes HTML in ISO-8859-1 and prints Site/Name in a
// paragraph with id "name".
constexpr const char* kSheet =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:include href=\"part.xsl\"/>"
    "<xsl:output method=\"html\" encoding=\"ISO-8859-1\"/>"
    "<xsl:template match=\"/\"><html><body><xsl:call-template name=\"part\"/>"
    "<p id=\"name\"><xsl:value-of select=\"Site/Name\"/></p></body></html></xsl:template>"
    "</xsl:stylesheet>";
// A named template whose text is UTF-8; the rendered page must carry it re-encoded as one byte in
// the output charset.
constexpr const char* kPart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:template name=\"part\"><div>Cabe\xC3\xA7"
    "alho</div></xsl:template>"
    "</xsl:stylesheet>";

class PageRendererTest : public ::testing::Test {
protected:
    // Each test gets fresh copies of the main sheet, the included part and a sheet that does not
    // parse.
    void SetUp() override {
        Write(dir_.Dir() + "page.xsl", kSheet);
        Write(dir_.Dir() + "part.xsl", kPart);
        Write(dir_.Dir() + "broken.xsl", "<xsl:stylesheet");
    }
    TempDir dir_;
};

TEST_F(PageRendererTest, AppliesTheNamedSheetWithItsIncludesInTheSheetsCharset) {
    PageRenderer renderer(dir_.Path());
    std::string html, type, error;
    ASSERT_TRUE(renderer.Render(
        Page("page.xsl", "<Site><Name>S\xE3o Jo\xE3o &amp; Cia</Name></Site>"), html, type, error))
        << error;
    // The content type carries the charset from the sheet's xsl:output.
    EXPECT_EQ(type, "text/html; charset=ISO-8859-1");
    EXPECT_NE(html.find("<div>Cabe\xE7"
                        "alho</div>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<p id=\"name\">S\xE3o Jo\xE3o &amp; Cia</p>"), std::string::npos) << html;
    // Output method html writes no XML declaration.
    EXPECT_EQ(html.find("<?xml"), std::string::npos) << "HTML, not XML";
}

TEST_F(PageRendererTest, ParsesEachSheetOnceAndKeepsIt) {
    PageRenderer renderer(dir_.Path());
    std::string html, type, error;
    ASSERT_TRUE(renderer.Render(Page("page.xsl", "<Site/>"), html, type, error)) << error;
    // Kept counts the parsed sheets held by the renderer.
    EXPECT_EQ(renderer.Kept(), 1U);
    // The file goes; the kept sheet still renders.
    std::filesystem::remove(dir_.Dir() + "page.xsl");
    ASSERT_TRUE(renderer.Render(Page("page.xsl", "<Site><Name>B</Name></Site>"), html, type, error))
        << error;
    EXPECT_NE(html.find(">B</p>"), std::string::npos);
    // The second render uses the kept sheet instead of parsing it again, so the count stays at 1.
    EXPECT_EQ(renderer.Kept(), 1U);
}

TEST_F(PageRendererTest, RefusesWhatItCannotRenderWithAReason) {
    const struct {
        std::string document;
        const char* reason;
    } cases[] = {
        {"<?xml version=\"1.0\"?><Site/>", "no style sheet instruction"},
        {Page("missing.xsl", "<Site/>"), "a sheet that is not there"},
        {Page("broken.xsl", "<Site/>"), "a sheet that is not XML"},
        {Page("../outside.xsl", "<Site/>"), "a sheet outside the directory"},
        {Page("/etc/passwd", "<Site/>"), "an absolute path"},
        {Page("page.xsl", "<Site><Name>"), "a document that is not well-formed"},
        {Page("page.xsl", ""), "a document without a root"},
        {Page("http://127.0.0.1:1/x.xsl", "<Site/>"), "a sheet on the network"},
    };
    PageRenderer renderer(dir_.Path());
    for (const auto& c : cases) {
        // html starts as "unchanged", so a refused render is shown to leave the output untouched.
        std::string html = "unchanged", type, error;
        EXPECT_FALSE(renderer.Render(c.document, html, type, error)) << c.reason;
        EXPECT_FALSE(error.empty()) << c.reason;
        EXPECT_EQ(html, "unchanged") << c.reason;
    }
}

TEST(PageRendererStaticTest, FindsTheStyleSheetInstruction) {
    const struct {
        std::string document;
        std::string sheet;
    } cases[] = {
        {Page("index.xsl", "<Index/>"), "index.xsl"},
        {"<?xml version='1.0'?><?xml-stylesheet type='text/xsl' href='a.xsl'?><A/>", "a.xsl"},
        {"<?xml version=\"1.0\"?><A/>", ""},
        {"<?xml-stylesheet type=\"text/xsl\"?><A/>", ""},
        {"<?xml-stylesheet href=\"unclosed.xsl?><A/>", ""},
        {"<?xml-stylesheet href=", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageRenderer::StylesheetOf(c.document), c.sheet) << c.document;
}

TEST(PageRendererStaticTest, SendsHtmlOnlyToClientsThatAskForIt) {
    const struct {
        const char* accept;
        bool xmlAsked;
        bool html;
    } cases[] = {
        {"text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8", false, true},
        {"TEXT/HTML", false, true},
        {"text/html", true, false},
        {"*/*", false, false},
        {"application/xml", false, false},
        {"text/xml", false, false},
        {nullptr, false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PageRenderer::WantsHtml(c.accept, c.xmlAsked), c.html)
            << (c.accept != nullptr ? c.accept : "(none)") << " " << c.xmlAsked;
    }
}

// Every style sheet of the console's pages parses and renders a page with libxslt.
TEST(PageRendererPagesTest, EveryStyleSheetOfTheConsoleRenders) {
    // ORVO_PAGES_DIR is a path fixed at build time.
    PageRenderer renderer(ORVO_PAGES_DIR);
    int sheets = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ORVO_PAGES_DIR)) {
        const std::string name = entry.path().filename().string();
        // Files other than .xsl, and header.xsl and menu.xsl, are skipped.
        if (entry.path().extension() != ".xsl" || name == "header.xsl" || name == "menu.xsl") {
            continue;
        }
        ++sheets;
        std::string html, type, error;
        ASSERT_TRUE(renderer.Render(Page(name, "<Page><Ok>Ok</Ok></Page>"), html, type, error))
            << name << ": " << error;
        EXPECT_EQ(type, "text/html; charset=ISO-8859-1") << name;
        EXPECT_NE(html.find("<html"), std::string::npos) << name;
        EXPECT_NE(html.find("href=\"style.css\""), std::string::npos) << name;
    }
    // Fails if no sheet was found, so an empty directory cannot pass.
    EXPECT_GT(sheets, 0);
}

}  // namespace
