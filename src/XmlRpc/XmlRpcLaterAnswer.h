#pragma once
// The answer of a method that answers later (XmlRpcServerMethod::answersLater): given once, from
// any thread, while the server's thread serves its other callers; the server's thread watches
// Handle, which turns readable once the answer is there, and then takes it.

#include <mutex>
#include <string>

#include "Platform/WakeEvent.h"
#include "XmlRpc/XmlRpcValue.h"

class XmlRpcLaterAnswer {
public:
    XmlRpcLaterAnswer() = default;
    XmlRpcLaterAnswer(const XmlRpcLaterAnswer&) = delete;
    XmlRpcLaterAnswer& operator=(const XmlRpcLaterAnswer&) = delete;

    // False when no wake-up could be made: such an answer cannot wait.
    bool IsValid() const { return wake_.IsValid(); }
    int Handle() const { return wake_.Handle(); }

    // Any thread; only the first answer counts. Fail answers a fault with the text.
    void Give(const XmlRpcValue& result);
    void Fail(const std::string& text);
    // The server's thread: true once the answer is there, with the result, or with the fault's
    // text in `fault` (empty for a result).
    bool Take(XmlRpcValue& result, std::string& fault);

private:
    void Set(const XmlRpcValue* result, const std::string& fault);

    std::mutex lock_;
    bool given_ = false;
    XmlRpcValue result_;
    std::string fault_;
    platform::WakeEvent wake_;
};
