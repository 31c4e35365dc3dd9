/*
 * Registers a method with its server when constructed and removes it when destroyed, in both cases
 * only when a server was given; the default executeLater runs execute at once and gives its result
 * straight away.
 */
#include "XmlRpc/XmlRpcServerMethod.h"

#include "XmlRpc/XmlRpcLaterAnswer.h"
#include "XmlRpc/XmlRpcServer.h"
#include "XmlRpc/XmlRpcValue.h"

XmlRpcServerMethod::XmlRpcServerMethod(const std::string& name, XmlRpcServer* server)
    : name_(name), server_(server) {
    if (server_ != nullptr) server_->addMethod(this);
}

XmlRpcServerMethod::~XmlRpcServerMethod() {
    if (server_ != nullptr) server_->removeMethod(this);
}

void XmlRpcServerMethod::executeLater(XmlRpcValue& params,
                                      const std::shared_ptr<XmlRpcLaterAnswer>& answer) {
    XmlRpcValue result;
    execute(params, result);
    answer->Give(result);
}
