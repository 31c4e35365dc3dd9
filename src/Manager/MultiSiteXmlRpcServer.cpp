#include "Manager/MultiSiteXmlRpcServer.h"

#include "Platform/Process.h"
#include "Platform/Socket.h"
#include "RTOS/DebugPrint.h"
#include "XmlRpc/XmlRpcServerConnection.h"

namespace {
constexpr unsigned kRootUser = 0;
}

MultiSiteXmlRpcServer::MultiSiteXmlRpcServer() : ownUser_(platform::Process::EffectiveUserId()) {}

std::unique_ptr<XmlRpcServerConnection> MultiSiteXmlRpcServer::createConnection(int fd) {
    unsigned caller = 0;
    if (!platform::Socket::LocalPeerUserId(fd, caller)) {
        LogLine(LogLevel::Notice, "xmlRpcServer: chamador desconhecido recusado");
        return nullptr;
    }
    if (caller != ownUser_ && caller != kRootUser) {
        LogLine(LogLevel::Notice, "xmlRpcServer: chamador do usuario %u recusado", caller);
        return nullptr;
    }
    return XmlRpcServer::createConnection(fd);
}
