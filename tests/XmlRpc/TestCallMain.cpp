// xmlrpc_test_call: our client as a command, for the process-level tests.
//   xmlrpc_test_call <port> <method> <calls> [<value xml>...]
// Makes one client for 127.0.0.1:<port> and calls the method <calls> times on it, each time with
// the given values as parameters (each argument one <value> element, read by our reader). For
// each call it prints a line "OK <n>", "FAULT <n>" or "FAIL 0", followed by the n bytes of the
// answer's XML and a line feed. Exit code 0 when every call got an answer, 1 otherwise, 2 for a
// bad command line.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "XmlRpc/XmlRpcClient.h"
#include "XmlRpc/XmlRpcValue.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: xmlrpc_test_call <port> <method> <calls> [<value xml>...]\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const char* method = argv[2];
    const int calls = std::atoi(argv[3]);
    XmlRpcValue params;
    for (int i = 4; i < argc; ++i) {
        const std::string xml = argv[i];
        std::size_t offset = 0;
        XmlRpcValue value;
        if (!value.fromXml(xml, offset)) {
            std::fprintf(stderr, "parameter %d cannot be read\n", i - 3);
            return 2;
        }
        params[i - 4] = value;
    }
    XmlRpcClient client("127.0.0.1", port);
    bool all = true;
    for (int i = 0; i < calls; ++i) {
        XmlRpcValue result;
        if (!client.execute(method, params, result, 10.0)) {
            std::printf("FAIL 0\n\n");
            all = false;
            continue;
        }
        const std::string xml = result.toXml();
        std::printf("%s %zu\n", client.isFault() ? "FAULT" : "OK", xml.size());
        std::fwrite(xml.data(), 1, xml.size(), stdout);
        std::printf("\n");
    }
    return all ? 0 : 1;
}
