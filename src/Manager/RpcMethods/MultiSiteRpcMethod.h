#pragma once
// Base of the manager's XML-RPC methods and the one place where a call's parameters are counted
// (RpcServer::ParamCount): each method names how many it takes, and a call with any other count
// answers false, with a log line, before the method or the manager sees it. The method's own work
// is Run (or RunLater for a method that answers later).

#include <cstdint>
#include <memory>
#include <string>

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcLaterAnswer;
class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethod : public XmlRpcServerMethod {
public:
    // A method that takes from `fewest` to `most` parameters (most < fewest: exactly fewest).
    MultiSiteRpcMethod(const std::string& name, XmlRpcServer* server, int fewest, int most = -1);

    void execute(XmlRpcValue& params, XmlRpcValue& result) final;
    void executeLater(XmlRpcValue& params, const std::shared_ptr<XmlRpcLaterAnswer>& answer) final;

    int FewestParams() const { return fewest_; }
    int MostParams() const { return most_; }
    // Whether a call with `count` parameters reaches the method.
    bool TakesCount(int count) const { return count >= fewest_ && count <= most_; }

protected:
    // Called only with a count the method takes.
    virtual void Run(XmlRpcValue& params, XmlRpcValue& result) = 0;
    // A method that answers later (answersLater) gives `answer` here; by default Run's result.
    virtual void RunLater(XmlRpcValue& params, const std::shared_ptr<XmlRpcLaterAnswer>& answer);

    // The site id that the first parameter names (1-65535), or 0 when it names none, with the
    // log line "<method> recusado: id: ...".
    std::uint16_t SiteIdOf(XmlRpcValue& params) const;

private:
    // Whether the call's count fits; a count that does not is logged.
    bool CountFits(const XmlRpcValue& params) const;

    int fewest_;
    int most_;
};
