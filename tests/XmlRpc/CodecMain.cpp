// xmlrpc_codec: reads a <params> document (as Python's xmlrpc.client.dumps writes one) from
// standard input with our value reader and writes the same parameters back with our writer:
//   <params><param>VALUE</param>...</params>
// Exit code 0, or 1 (with the parameter's number on stderr) when a value cannot be read or
// written.

#include <cstdio>
#include <exception>
#include <iostream>
#include <iterator>
#include <string>

#include "XmlRpc/XmlRpcUtil.h"
#include "XmlRpc/XmlRpcValue.h"

int main() {
    const std::string in((std::istreambuf_iterator<char>(std::cin)),
                         std::istreambuf_iterator<char>());
    std::size_t offset = 0;
    if (!XmlRpcUtil::findTag("<params>", in, offset)) {
        std::fprintf(stderr, "no <params>\n");
        return 1;
    }
    std::string out = "<params>";
    int n = 0;
    while (XmlRpcUtil::nextTagIs("<param>", in, offset)) {
        ++n;
        XmlRpcValue value;
        if (!value.fromXml(in, offset)) {
            std::fprintf(stderr, "parameter %d cannot be read\n", n);
            return 1;
        }
        try {
            out += "<param>" + value.toXml() + "</param>";
        } catch (const std::exception& e) {
            std::fprintf(stderr, "parameter %d cannot be written: %s\n", n, e.what());
            return 1;
        }
        XmlRpcUtil::nextTagIs("</param>", in, offset);
    }
    out += "</params>";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
