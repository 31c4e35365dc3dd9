// A fetched message of any bytes: the MIME reader and the content decoders must never crash,
// write outside their directory or grow without bound.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Mail/MailCodec.h"
#include "Aplicativos/Interfaces/Mail/MimeReader.h"

namespace {

std::string g_directory;

void RemoveDirectory() {
    std::error_code ec;
    std::filesystem::remove_all(g_directory, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "orvo-fuzz-mime-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) g_directory = pattern + "/";
    std::atexit(RemoveDirectory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    lines.push_back(line);
    Mail mail;
    if (!g_directory.empty()) MimeReader::Read(lines, g_directory, mail);
    MailCodec::DecodeQuotedPrintable(text);
    // Encoding and decoding gives the text back, with its line breaks as CR LF.
    std::string breaks;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            breaks += "\r\n";
        } else {
            breaks += text[i];
        }
    }
    if (MailCodec::DecodeQuotedPrintable(MailCodec::EncodeQuotedPrintable(text)) != breaks) {
        std::abort();
    }
    if (MailCodec::DecodeBase64(MailCodec::EncodeBase64(text)) != text) std::abort();
    return 0;
}
