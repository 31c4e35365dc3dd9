/*
 * Runs the manager tool family's server. kFamily and the default account configure the base
 * ToolServer, Rules and OpeningFrame drive the login front, and CreateClient makes an
 * OrvoManagerClient for each connection. OnMessage copies every incoming message to each client
 * before the base class handles it. OnFamilyIoCtrl handles the shutdown and client-list requests.
 * OnManager keeps connected_ up to date from client notices, and PrintClientList writes that list
 * to the debug output.
 */
#include "Aplicativos/Interfaces/OrvoManager/OrvoManagerServer.h"

#include <algorithm>

#include "Aplicativos/Interfaces/OrvoManager/OrvoManagerClient.h"
#include "Aplicativos/Interfaces/ToolAccount.h"
#include "MiddleWare/Vocabulario.h"
#include "RTOS/DebugPrint.h"
#include "Util/KernelControl.h"

// The table is initialised by position, so the order of its values must match the field order of
// ToolFamily.
const ToolFamily OrvoManagerServer::kFamily = {
    "OrvoManagerTcpServer",
    Porta::MANAGER_BASE,
    2000,
    Trap::TRAP_MANAGER_CLIENTS,
    0,
    false,
    true,
    false,
    "OrvoManagerClient",
    "OrvoManagerClient::SizeVerifyAndCorrect",
    8500,
    nullptr,
    "MANAGER",
    "Manager",
};

// The server starts listening in its constructor, once the base holds the family and the default
// account; the destructor closes it again.
OrvoManagerServer::OrvoManagerServer(std::uint16_t id, Bridge* host)
    : ToolServer(kFamily, id, host, ToolAccount::Words(0, "OrvoManager", DefaultPassword())) {
    StartServer();
}

OrvoManagerServer::~OrvoManagerServer() {
    CloseServer();
}

// tries is tied to kMaxRefusedLogins, so the login front and the client count refusals against the
// same limit.
ToolServer::LoginRules OrvoManagerServer::Rules() const {
    LoginRules rules;
    rules.openingCode = OrvoManagerClient::kOpeningCode;
    rules.loginCode = OrvoManagerClient::kLoginCode;
    rules.tries = OrvoManagerClient::kMaxRefusedLogins;
    return rules;
}

// The opening frame sent to a new tool is that client's version frame for the given id.
std::vector<std::uint16_t> OrvoManagerServer::OpeningFrame(std::uint16_t id) const {
    return OrvoManagerClient::VersionFrame(id);
}

std::unique_ptr<ToolClient> OrvoManagerServer::CreateClient(std::uint16_t id, Handle socket) {
    return std::make_unique<OrvoManagerClient>(kFamily, id, *this, socket);
}

// Each client gets its own copy, addressed to its id through Objeto::Send. Only after all copies
// are sent does the base class handle the message.
void OrvoManagerServer::OnMessage(std::uint16_t kind, std::uint16_t origin,
                                  std::uint16_t destination, std::uint16_t code,
                                  const std::uint16_t* data, std::uint16_t words) {
    for (ToolClient* c : Clients())
        Objeto::Send(kind, origin, c->GetId(), code, data, words);
    ToolServer::OnMessage(kind, origin, destination, code, data, words);
}

// A shutdown request is acted on only when it comes from a client of this server that is logged
// in. A refused request is logged, and true is still returned; neither path answers the requester.
bool OrvoManagerServer::OnFamilyIoCtrl(std::uint16_t origin, std::uint16_t code,
                                       const std::uint16_t* /*data*/, std::uint16_t /*words*/) {
    if (code == IoCtrl::IOCTRL_SHUTDOWN) {
        const ToolClient* c = FindClient(origin);
        if (c == nullptr || !c->IsLoggedIn()) {
            DebugPrintf("OrvoManagerServer: pedido de desligamento de %d recusado\n", origin);
            return true;
        }
        DebugPrintf("\tOrvo::POrvo->ShutDown();\n");
        KernelControl::ShutDown();
        return true;
    }
    // The list request is answered with status 1 before the list is printed.
    if (code == IoCtrl::IOCTRL_PRINT_CLIENTS) {
        SendIoCtrlAnswer(origin, code, 1);
        PrintClientList();
        return true;
    }
    // Returning false leaves every other code unhandled here.
    return false;
}

void OrvoManagerServer::OnManager(std::uint16_t origin, std::uint16_t code,
                                  const std::uint16_t* data, std::uint16_t words) {
    if (code == kPrintListCode) {
        PrintClientList();
        return;
    }
    // Only a MANAGER_CLIENT_NOTICE with data is parsed. A notice too short for FromWords is logged
    // and dropped without changing the list.
    if (code != OtherCode::MANAGER_CLIENT_NOTICE || words == 0) return;
    ManagerClientNotice notice;
    if (!ManagerClientNotice::FromWords(data, words, notice)) {
        DebugPrintf("OrvoManagerServer: aviso de cliente curto de %d descartado (%d palavras)\n",
                    origin, words);
        return;
    }
    // connected 1 appends the notice without checking for a duplicate. connected 0 removes the
    // first entry with the same client and server ids, and releases the vector's capacity once it
    // is empty. Any other value leaves the list as it is.
    if (notice.connected == 1) {
        connected_.push_back(notice);
    } else if (notice.connected == 0) {
        auto it = std::find_if(
            connected_.begin(), connected_.end(), [&notice](const ManagerClientNotice& n) {
                return n.clientId == notice.clientId && n.serverId == notice.serverId;
            });
        if (it != connected_.end()) connected_.erase(it);
        if (connected_.empty()) connected_.shrink_to_fit();
    }
    // The list is printed only for notices about clients of other servers.
    if (notice.serverId != GetId()) PrintClientList();
}

void OrvoManagerServer::PrintClientList() {
    // Nothing is printed while this server has no clients of its own, even when connected_ holds
    // entries for other servers.
    if (ClientCount() == 0) return;
    DebugPrintf("ListaDeClientesTcpConectados(%d)\n", static_cast<int>(connected_.size()));
    for (const ManagerClientNotice& n : connected_)
        DebugPrintf("Server:%d - Id:%d - IP:%s\n", n.serverId, n.clientId, n.address.c_str());
}
