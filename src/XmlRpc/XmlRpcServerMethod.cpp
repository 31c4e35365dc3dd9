#include "XmlRpc/XmlRpcServerMethod.h"

#include "XmlRpc/XmlRpcServer.h"

XmlRpcServerMethod::XmlRpcServerMethod(const std::string& name, XmlRpcServer* server)
    : name_(name), server_(server) {
    if (server_ != nullptr) server_->addMethod(this);
}

XmlRpcServerMethod::~XmlRpcServerMethod() {
    if (server_ != nullptr) server_->removeMethod(this);
}
