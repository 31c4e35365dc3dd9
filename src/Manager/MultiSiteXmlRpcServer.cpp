/*
 * Accepts a loopback XML-RPC connection only after asking the socket which user runs its peer, and
 * compares that user with the manager's effective user, read once at construction. A refused peer
 * gets no connection and a rate-limited warning.
 */
#include "Manager/MultiSiteXmlRpcServer.h"

#include "Platform/Process.h"
#include "Platform/Socket.h"
#include "RTOS/DebugPrint.h"
#include "Util/LogLimiter.h"
#include "XmlRpc/XmlRpcServerConnection.h"

namespace {
constexpr unsigned kRootUser = 0;
}

MultiSiteXmlRpcServer::MultiSiteXmlRpcServer()
    : XmlRpcServer(Settings{kMaxConnections, kShare, {}, "xmlRpcServer"}),
      ownUser_(platform::Process::EffectiveUserId()) {}

std::unique_ptr<XmlRpcServerConnection> MultiSiteXmlRpcServer::createConnection(int fd) {
    unsigned caller = 0;
    if (!platform::Socket::LocalPeerUserId(fd, caller)) {
        LimitedLogLine("xmlRpcServer caller unknown", LogLevel::Warning,
                       "xmlRpcServer: chamador desconhecido recusado");
        return nullptr;
    }
    // User 0 passes as well as the manager's own user. The log key carries the refused user's
    // number.
    if (caller != ownUser_ && caller != kRootUser) {
        LimitedLogLine(("xmlRpcServer caller " + std::to_string(caller)).c_str(), LogLevel::Warning,
                       "xmlRpcServer: chamador do usuário %u recusado", caller);
        return nullptr;
    }
    return XmlRpcServer::createConnection(fd);
}
