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
        DebugPrintf("xmlRpcServer: chamador desconhecido recusado\n");
        return nullptr;
    }
    if (caller != ownUser_ && caller != kRootUser) {
        DebugPrintf("xmlRpcServer: chamador do usuario %u recusado\n", caller);
        return nullptr;
    }
    return XmlRpcServer::createConnection(fd);
}
