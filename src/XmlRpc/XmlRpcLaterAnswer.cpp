/*
 * Stores the first answer under the lock and signals the wake event once the lock is released.
 * Take clears the event and copies the answer out, which stays stored.
 */
#include "XmlRpc/XmlRpcLaterAnswer.h"

void XmlRpcLaterAnswer::Give(const XmlRpcValue& result) {
    Set(&result, std::string());
}

void XmlRpcLaterAnswer::Fail(const std::string& text) {
    // An empty text becomes "method failed", so an empty fault always means a result.
    Set(nullptr, text.empty() ? std::string("method failed") : text);
}

void XmlRpcLaterAnswer::Set(const XmlRpcValue* result, const std::string& fault) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (given_) return;
        given_ = true;
        if (result != nullptr) result_ = *result;
        fault_ = fault;
    }
    wake_.Signal();
}

bool XmlRpcLaterAnswer::Take(XmlRpcValue& result, std::string& fault) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!given_) return false;
    wake_.Clear();
    result = result_;
    fault = fault_;
    return true;
}
