// xmlrpc_test_server: a server on our transport for the process-level tests.
//   xmlrpc_test_server [idle-seconds]
// Listens on 127.0.0.1 and a free port, prints "PORT <n>" on a line of its own, and serves until
// its standard input closes. Methods:
//   echo           answers its parameters (an array, or an invalid value: the empty string)
//   echo.first     answers its first parameter
//   sample         answers a struct holding one value of every kind
//   add            answers the sum of its int parameters (a non-int raises a type error)
//   big            answers a string of n bytes (its int parameter)
//   count          answers how many parameters it received (0 without <params>)

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "XmlRpc/XmlRpcServer.h"
#include "XmlRpc/XmlRpcServerMethod.h"
#include "XmlRpc/XmlRpcValue.h"

namespace {

class Echo final : public XmlRpcServerMethod {
public:
    explicit Echo(XmlRpcServer* s) : XmlRpcServerMethod("echo", s) {}
    void execute(XmlRpcValue& params, XmlRpcValue& result) override {
        result = params.valid() ? params : XmlRpcValue(std::string());
    }
};

class EchoFirst final : public XmlRpcServerMethod {
public:
    explicit EchoFirst(XmlRpcServer* s) : XmlRpcServerMethod("echo.first", s) {}
    void execute(XmlRpcValue& params, XmlRpcValue& result) override { result = params[0]; }
};

class Sample final : public XmlRpcServerMethod {
public:
    explicit Sample(XmlRpcServer* s) : XmlRpcServerMethod("sample", s) {}
    void execute(XmlRpcValue& /*params*/, XmlRpcValue& result) override {
        result["boolean"] = true;
        result["int"] = -42;
        result["double"] = 1.5;
        result["string"] = std::string("caf\xe9 <&> 'x' \"y\"");
        result["dateTime"] = XmlRpcValue::DateTime{2024, 1, 2, 3, 4, 5};
        result["base64"] = XmlRpcValue::BinaryData{'A', 0, 0xFF};
        result["array"][0] = 1;
        result["array"][1] = "two";
        result["struct"]["inner"] = 3;
    }
};

class Add final : public XmlRpcServerMethod {
public:
    explicit Add(XmlRpcServer* s) : XmlRpcServerMethod("add", s) {}
    void execute(XmlRpcValue& params, XmlRpcValue& result) override {
        int sum = 0;
        for (int i = 0; i < params.size(); ++i)
            sum += params[i].asInt();
        result = sum;
    }
};

class Big final : public XmlRpcServerMethod {
public:
    explicit Big(XmlRpcServer* s) : XmlRpcServerMethod("big", s) {}
    void execute(XmlRpcValue& params, XmlRpcValue& result) override {
        result = std::string(static_cast<std::size_t>(params[0].asInt()), 'b');
    }
};

class Count final : public XmlRpcServerMethod {
public:
    explicit Count(XmlRpcServer* s) : XmlRpcServerMethod("count", s) {}
    void execute(XmlRpcValue& params, XmlRpcValue& result) override {
        result = params.valid() ? params.size() : 0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    XmlRpcServer server;
    if (argc > 1) server.setIdleTimeout(std::atof(argv[1]));
    Echo echo(&server);
    EchoFirst first(&server);
    Sample sample(&server);
    Add add(&server);
    Big big(&server);
    Count count(&server);
    if (!server.bindAndListen(0)) return 1;
    std::printf("PORT %d\n", server.getPort());
    std::fflush(stdout);

    // Serve until standard input closes (the test's end, or its death).
    for (;;) {
        server.work(0.1);
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (::poll(&in, 1, 0) > 0) {
            char c;
            if (::read(STDIN_FILENO, &c, 1) <= 0) break;
        }
    }
    server.shutdown();
    return 0;
}
