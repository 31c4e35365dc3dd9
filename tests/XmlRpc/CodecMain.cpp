// xmlrpc_codec: reads a <params> document (as Python's xmlrpc.client.dumps writes one) from
// standard input with our value reader and writes the same parameters back with our writer:
//   <params><param>VALUE</param>...</params>
// Exit code 0, or 1 (with the parameter's number on stderr) when a value cannot be read or
// written.
//
// xmlrpc_codec --each: standard input holds many such documents, each ended by a NUL byte; each
// is read and written back on its own, so that one run carries a whole table of cases. For each
// document it prints a line "OK <n>" followed by the n bytes written, or "FAIL <n>" followed by
// the n bytes of the reason, and a line feed. Exit code 0.

#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <iterator>
#include <string>

#include "XmlRpc/XmlRpcUtil.h"
#include "XmlRpc/XmlRpcValue.h"

namespace {

// The parameters of `in` read and written back into `out`; false with the reason in `why`.
bool Convert(const std::string& in, std::string& out, std::string& why) {
    std::size_t offset = 0;
    if (!XmlRpcUtil::findTag("<params>", in, offset)) {
        why = "no <params>";
        return false;
    }
    out = "<params>";
    int n = 0;
    while (XmlRpcUtil::nextTagIs("<param>", in, offset)) {
        ++n;
        XmlRpcValue value;
        if (!value.fromXml(in, offset)) {
            why = "parameter " + std::to_string(n) + " cannot be read";
            return false;
        }
        try {
            out += "<param>" + value.toXml() + "</param>";
        } catch (const std::exception& e) {
            why = "parameter " + std::to_string(n) + " cannot be written: " + e.what();
            return false;
        }
        XmlRpcUtil::nextTagIs("</param>", in, offset);
    }
    out += "</params>";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string in((std::istreambuf_iterator<char>(std::cin)),
                         std::istreambuf_iterator<char>());
    if (argc > 1 && std::strcmp(argv[1], "--each") == 0) {
        std::size_t start = 0;
        while (start < in.size()) {
            std::size_t end = in.find('\0', start);
            if (end == std::string::npos) end = in.size();
            std::string out;
            std::string why;
            const bool ok = Convert(in.substr(start, end - start), out, why);
            const std::string& text = ok ? out : why;
            std::printf("%s %zu\n", ok ? "OK" : "FAIL", text.size());
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::printf("\n");
            start = end + 1;
        }
        return 0;
    }
    std::string out;
    std::string why;
    if (!Convert(in, out, why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
