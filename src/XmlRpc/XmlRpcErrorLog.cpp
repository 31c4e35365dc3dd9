#include "XmlRpc/XmlRpcErrorLog.h"

#include <cstring>
#include <string>
#include <utility>

#include "Platform/DebugOutput.h"
#include "Util/LogLimiter.h"

XmlRpcErrorLog::XmlRpcErrorLog(std::vector<const char*> expected)
    : expected_(std::move(expected)) {}

void XmlRpcErrorLog::error(const char* text) {
    report(text, text);
}

void XmlRpcErrorLog::report(const char* kind, const char* text) {
    using Level = platform::DebugOutput::Level;
    Level level = Level::Warning;
    for (const char* piece : expected_) {
        if (std::strstr(text, piece) != nullptr) level = Level::Debug;
    }
    // A flood of broken requests is one cause per kind, whatever each request held.
    LogLimiter::Shared().Write("XmlRpc " + LogLimiter::CauseOfFormat(kind), level, text);
}

void XmlRpcErrorLog::Install(std::vector<const char*> expected) {
    // Lives until the process ends: threads may report until the very last moment.
    static XmlRpcErrorLog* handler = nullptr;
    if (handler == nullptr) handler = new XmlRpcErrorLog(std::move(expected));
    XmlRpcUtil::setErrorHandler(handler);
}
