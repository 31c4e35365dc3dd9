#pragma once
// Base of the manager's XML-RPC methods and the one place where a call's parameters are counted
// (RpcServer::ParamCount) and their types checked: each method names its parameters and their
// XML-RPC types. A call with another count answers false, with a log line; a parameter of another
// type is a type error, answered with a fault whose text (in the transport's log line, after the
// method's name) names the parameter: "parâmetro 1 (id): informe um número inteiro (int), não
// string". Neither reaches the method or the manager. The method's own work is Run (or RunLater
// for a method that answers later).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcLaterAnswer;
class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethod : public XmlRpcServerMethod {
public:
    // A parameter: its name, as the method table gives it, and its type.
    struct Param {
        const char* name;
        int type;  // XmlRpcValue::Type
    };

    // A method that takes the parameters, of which the last `optional` may be left out.
    MultiSiteRpcMethod(const std::string& name, XmlRpcServer* server, std::vector<Param> params,
                       int optional = 0);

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

    // The site id that the first parameter (an int) names (1-65535), or 0 when it names none,
    // with the log line "<method> recusado: id: ...".
    std::uint16_t SiteIdOf(XmlRpcValue& params) const;

private:
    // Whether the call's count fits; a count that does not is logged.
    bool CountFits(const XmlRpcValue& params) const;
    // Raises the type error of the first parameter whose type is not the one named.
    void CheckTypes(XmlRpcValue& params) const;

    std::vector<Param> params_;
    int fewest_;
    int most_;
};
