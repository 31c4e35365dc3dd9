#pragma once
// Where a program's XML-RPC transport reports its errors: as log lines, warnings except those
// that the program expects in its normal work (a port tried again, a peer that is not there yet),
// which are debug lines, printed only when debug output is on. The reports of one kind (one
// format, whatever its values say) within a minute are counted, not written again (LogLimiter).

#include <vector>

#include "XmlRpc/XmlRpcUtil.h"

class XmlRpcErrorLog final : public XmlRpcUtil::ErrorHandler {
public:
    // Pieces of the transport's texts.
    static constexpr const char* kConnectFailed = "onnect to server";
    static constexpr const char* kBindFailed = "Could not bind to specified port";

    // A report that holds one of the pieces is a debug line.
    explicit XmlRpcErrorLog(std::vector<const char*> expected);
    void error(const char* text) override;
    void report(const char* kind, const char* text) override;

    // Installs a handler for the rest of the process (the transport keeps a plain pointer).
    static void Install(std::vector<const char*> expected);

private:
    std::vector<const char*> expected_;
};
