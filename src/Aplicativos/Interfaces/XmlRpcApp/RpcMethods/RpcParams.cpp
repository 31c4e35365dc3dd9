/*
 * Reads parameters by position, with Count guarding every index, and builds the XmlRpcError faults
 * that the method objects throw for the server to answer.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcParams.h"

#include "Aplicativos/Interfaces/XmlRpcApp/XmlRpcApp.h"
#include "XmlRpc/XmlRpcError.h"
#include "XmlRpc/XmlRpcValue.h"

int RpcParams::Count(const XmlRpcValue& params) {
    // A params value that is not an array counts as no parameters. For example, index 2 of a
    // 2-element array reads as 0.
    return params.getType() == XmlRpcValue::TypeArray ? params.size() : 0;
}

int RpcParams::Int(const XmlRpcValue& params, int i) {
    if (i < 0 || i >= Count(params)) return 0;
    return params[i].asInt();
}

std::string RpcParams::Text(const XmlRpcValue& params, int i) {
    if (i < 0 || i >= Count(params)) return {};
    return params[i].asString();
}

void RpcParams::NoAnswer(const std::string& method) {
    // The message carries the same wait that XmlRpcApp uses for its answers.
    throw XmlRpcError(method + ": sem resposta em " + std::to_string(XmlRpcApp::AnswerWaitMs()) +
                      " ms");
}

void RpcParams::NoApplication(const std::string& method) {
    throw XmlRpcError(method + ": aplicacao inexistente neste console");
}

void RpcParams::NoControl(const std::string& method) {
    throw XmlRpcError(method + ": console encerrando");
}
