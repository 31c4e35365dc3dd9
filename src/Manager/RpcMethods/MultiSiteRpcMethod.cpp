/*
 * Every manager XML-RPC call passes through here before its own work. execute and executeLater
 * check the parameter count against the range fixed at construction, then check each parameter
 * that was sent against its declared type. Only then do they hand the call to Run or RunLater. The
 * helpers in the anonymous namespace build the text of the type fault.
 */
#include "Manager/RpcMethods/MultiSiteRpcMethod.h"

#include <string>
#include <utility>

#include "Manager/RpcServer.h"
#include "Manager/SettingsCheck.h"
#include "RTOS/DebugPrint.h"
#include "XmlRpc/XmlRpcError.h"
#include "XmlRpc/XmlRpcLaterAnswer.h"
#include "XmlRpc/XmlRpcValue.h"

namespace {

// What a parameter of the type must be, as a refusal asks for it.
const char* Wanted(int type) {
    // Only int, string and boolean get their own request; any other declared type gets the general
    // one.
    switch (type) {
        case XmlRpcValue::TypeInt:
            return "informe um n\xFAmero inteiro (int)";
        case XmlRpcValue::TypeString:
            return "informe um texto (string)";
        case XmlRpcValue::TypeBoolean:
            return "informe um valor l\xF3gico (boolean)";
        default:
            return "informe outro tipo";
    }
}

// The XML-RPC name of a value's type.
const char* TypeName(const XmlRpcValue& value) {
    // An invalid value, or any type outside these cases, leaves the switch and is named as no
    // value.
    switch (value.getType()) {
        case XmlRpcValue::TypeBoolean:
            return "boolean";
        case XmlRpcValue::TypeInt:
            return "int";
        case XmlRpcValue::TypeDouble:
            return "double";
        case XmlRpcValue::TypeString:
            return "string";
        case XmlRpcValue::TypeDateTime:
            return "dateTime.iso8601";
        case XmlRpcValue::TypeBase64:
            return "base64";
        case XmlRpcValue::TypeArray:
            return "array";
        case XmlRpcValue::TypeStruct:
            return "struct";
        case XmlRpcValue::TypeInvalid:
            break;
    }
    return "nenhum valor";
}

}  // namespace

// The last `optional` parameters may be left out: with three parameters and optional 1, fewest_ is
// 2 and most_ is 3, so calls with 2 or 3 parameters pass.
MultiSiteRpcMethod::MultiSiteRpcMethod(const std::string& name, XmlRpcServer* server,
                                       std::vector<Param> params, int optional)
    : XmlRpcServerMethod(name, server),
      params_(std::move(params)),
      fewest_(static_cast<int>(params_.size()) - optional),
      most_(static_cast<int>(params_.size())) {}

bool MultiSiteRpcMethod::CountFits(const XmlRpcValue& params) const {
    const int count = RpcServer::ParamCount(params);
    if (TakesCount(count)) return true;
    // A fixed count gives the shorter line, for example "2 parâmetro(s), o método recebe 3"; a
    // range names both ends.
    if (fewest_ == most_) {
        LogLine(LogLevel::Notice, "%s recusado: %d parâmetro(s), o método recebe %d",
                name().c_str(), count, fewest_);
    } else {
        LogLine(LogLevel::Notice, "%s recusado: %d parâmetro(s), o método recebe de %d a %d",
                name().c_str(), count, fewest_, most_);
    }
    return false;
}

void MultiSiteRpcMethod::CheckTypes(XmlRpcValue& params) const {
    const int count = RpcServer::ParamCount(params);
    // The loop stops at the parameters actually sent, so optional ones that were left out are not
    // checked: with three declared and two sent, only indexes 0 and 1 are compared.
    for (int i = 0; i < count && i < static_cast<int>(params_.size()); ++i) {
        // A single parameter may come bare, not in an array.
        const XmlRpcValue& value = params.getType() == XmlRpcValue::TypeArray ? params[i] : params;
        if (value.getType() == params_[i].type) continue;
        // Parameters are numbered from 1 for the caller. The throw leaves before Run, so Run never
        // sees a mistyped parameter.
        throw XmlRpcError("par\xE2metro " + std::to_string(i + 1) + " (" + params_[i].name +
                          "): " + Wanted(params_[i].type) + ", n\xE3o " + TypeName(value));
    }
}

void MultiSiteRpcMethod::execute(XmlRpcValue& params, XmlRpcValue& result) {
    // A wrong count answers a plain false rather than a fault.
    if (!CountFits(params)) {
        result = false;
        return;
    }
    CheckTypes(params);
    Run(params, result);
}

void MultiSiteRpcMethod::executeLater(XmlRpcValue& params,
                                      const std::shared_ptr<XmlRpcLaterAnswer>& answer) {
    if (!CountFits(params)) {
        answer->Give(XmlRpcValue(false));
        return;
    }
    CheckTypes(params);
    RunLater(params, answer);
}

void MultiSiteRpcMethod::RunLater(XmlRpcValue& params,
                                  const std::shared_ptr<XmlRpcLaterAnswer>& answer) {
    XmlRpcValue result;
    // Run executes at once on the calling thread, and the answer is given before this returns.
    Run(params, result);
    answer->Give(result);
}

std::uint16_t MultiSiteRpcMethod::SiteIdOf(XmlRpcValue& params) const {
    const int id = params[0].asInt();
    const SettingsCheck::Result check = SettingsCheck::CheckSiteId(id);
    // An id outside 1-65535 yields 0, which AddOrvo never accepts, so callers can take 0 as a
    // refusal whose reason is already logged.
    if (!check.Ok()) {
        LogLine(LogLevel::Notice, "%s recusado: %s", name().c_str(), check.Text().c_str());
        return 0;
    }
    return static_cast<std::uint16_t>(id);
}
