#include "Manager/RpcMethods/MultiSiteRpcMethodStopServer.h"

#include "Manager/RpcServer.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodStopServer::MultiSiteRpcMethodStopServer(XmlRpcServer* server)
    : XmlRpcServerMethod("StopServer", server) {}

void MultiSiteRpcMethodStopServer::execute(XmlRpcValue& params, XmlRpcValue& result) {
    (void)params;
    RpcServer::RequestServerStop();
    result = true;
}
