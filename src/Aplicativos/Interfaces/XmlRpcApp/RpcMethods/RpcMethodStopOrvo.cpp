/*
 * Answers false when no console application exists; otherwise asks that application to stop the
 * console and answers true.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodStopOrvo.h"

#include "Aplicativos/Interfaces/XmlRpcApp/XmlRpcApp.h"
#include "XmlRpc/XmlRpcValue.h"

RpcMethodStopOrvo::RpcMethodStopOrvo(XmlRpcServer* server)
    : XmlRpcServerMethod("StopOrvo", server) {}

void RpcMethodStopOrvo::execute(XmlRpcValue& /*params*/, XmlRpcValue& result) {
    XmlRpcApp* app = XmlRpcApp::Instance();
    if (app == nullptr) {
        result = false;
        return;
    }
    app->StopOrvo();
    result = true;
}
