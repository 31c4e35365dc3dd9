#pragma once
// Reading the parameters of the console's methods, and the faults they answer.
//
// Parameters are read by position. A position the request did not send (or a request without
// parameters) reads as the empty value of its kind, 0 or an empty text; a parameter of another
// kind raises "XmlRpc type error", which the server answers as a fault.

#include <string>

class XmlRpcValue;

class RpcParams {
public:
    // How many parameters came (0 for none).
    static int Count(const XmlRpcValue& params);
    static int Int(const XmlRpcValue& params, int i);
    static std::string Text(const XmlRpcValue& params, int i);

    // The owner of the setting did not answer within the wait: the call fails as a fault, so the
    // caller never takes an empty answer for a value.
    [[noreturn]] static void NoAnswer(const std::string& method);
    // The setting belongs to an application that this console does not run.
    [[noreturn]] static void NoApplication(const std::string& method);
    // The console control application is gone (the console is stopping).
    [[noreturn]] static void NoControl(const std::string& method);
};
