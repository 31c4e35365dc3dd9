/*
 * Serves StopServer: it only raises the manager-wide stop request and replies true at once; the
 * server thread acts on the request after this call returns.
 */
#include "Manager/RpcMethods/MultiSiteRpcMethodStopServer.h"

#include "Manager/RpcServer.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodStopServer::MultiSiteRpcMethodStopServer(XmlRpcServer* server)
    : MultiSiteRpcMethod("StopServer", server, {}) {}

void MultiSiteRpcMethodStopServer::Run(XmlRpcValue& params, XmlRpcValue& result) {
    (void)params;
    RpcServer::RequestServerStop();
    result = true;
}
