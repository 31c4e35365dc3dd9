#include "Manager/RpcMethods/MultiSiteRpcMethod.h"

#include "Manager/RpcServer.h"
#include "Manager/SettingsCheck.h"
#include "RTOS/DebugPrint.h"
#include "XmlRpc/XmlRpcLaterAnswer.h"
#include "XmlRpc/XmlRpcValue.h"

namespace {

// Why a site id of another XML-RPC type (a string, a double) is refused.
constexpr const char* kNotAnInteger = "informe um n\xFAmero inteiro (int), n\xE3o outro tipo";

}  // namespace

MultiSiteRpcMethod::MultiSiteRpcMethod(const std::string& name, XmlRpcServer* server, int fewest,
                                       int most)
    : XmlRpcServerMethod(name, server), fewest_(fewest), most_(most < fewest ? fewest : most) {}

bool MultiSiteRpcMethod::CountFits(const XmlRpcValue& params) const {
    const int count = RpcServer::ParamCount(params);
    if (TakesCount(count)) return true;
    if (fewest_ == most_) {
        LogLine(LogLevel::Notice, "%s recusado: %d parâmetro(s), o método recebe %d",
                name().c_str(), count, fewest_);
    } else {
        LogLine(LogLevel::Notice, "%s recusado: %d parâmetro(s), o método recebe de %d a %d",
                name().c_str(), count, fewest_, most_);
    }
    return false;
}

void MultiSiteRpcMethod::execute(XmlRpcValue& params, XmlRpcValue& result) {
    if (!CountFits(params)) {
        result = false;
        return;
    }
    Run(params, result);
}

void MultiSiteRpcMethod::executeLater(XmlRpcValue& params,
                                      const std::shared_ptr<XmlRpcLaterAnswer>& answer) {
    if (!CountFits(params)) {
        answer->Give(XmlRpcValue(false));
        return;
    }
    RunLater(params, answer);
}

void MultiSiteRpcMethod::RunLater(XmlRpcValue& params,
                                  const std::shared_ptr<XmlRpcLaterAnswer>& answer) {
    XmlRpcValue result;
    Run(params, result);
    answer->Give(result);
}

std::uint16_t MultiSiteRpcMethod::SiteIdOf(XmlRpcValue& params) const {
    if (params[0].getType() != XmlRpcValue::TypeInt) {
        LogLine(LogLevel::Notice, "%s recusado: %s", name().c_str(),
                SettingsCheck::Refuse(SettingsCheck::kSiteId, kNotAnInteger).Text().c_str());
        return 0;
    }
    const int id = params[0].asInt();
    const SettingsCheck::Result check = SettingsCheck::CheckSiteId(id);
    if (!check.Ok()) {
        LogLine(LogLevel::Notice, "%s recusado: %s", name().c_str(), check.Text().c_str());
        return 0;
    }
    return static_cast<std::uint16_t>(id);
}
