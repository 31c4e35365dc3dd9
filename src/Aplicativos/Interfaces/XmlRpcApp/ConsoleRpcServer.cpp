/*
 * Accepts a connection to the console's XML-RPC server only if the local peer's user id can be
 * read and matches the console's own effective user or root. Any other caller is logged through
 * the log limiter and refused with a null connection instead of the base class's.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/ConsoleRpcServer.h"

#include "Platform/Process.h"
#include "Platform/Socket.h"
#include "RTOS/DebugPrint.h"
#include "Util/LogLimiter.h"
#include "XmlRpc/XmlRpcServerConnection.h"

namespace {
// User id 0 (root) is admitted as well as the user the console runs under.
constexpr unsigned kRootUser = 0;
}

ConsoleRpcServer::ConsoleRpcServer()
    : XmlRpcServer(Settings{kMaxConnections, kShare, {}, "XmlRpcApp"}),
      ownUser_(platform::Process::EffectiveUserId()) {}

std::unique_ptr<XmlRpcServerConnection> ConsoleRpcServer::createConnection(int fd) {
    unsigned caller = 0;
    if (!platform::Socket::LocalPeerUserId(fd, caller)) {
        LimitedLogLine("XmlRpcApp caller unknown", LogLevel::Warning,
                       "XmlRpcApp: chamador desconhecido recusado");
        return nullptr;
    }
    if (caller != ownUser_ && caller != kRootUser) {
        LimitedLogLine(("XmlRpcApp caller " + std::to_string(caller)).c_str(), LogLevel::Warning,
                       "XmlRpcApp: chamador do usuário %u recusado", caller);
        return nullptr;
    }
    return XmlRpcServer::createConnection(fd);
}
