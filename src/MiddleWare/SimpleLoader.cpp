/*
 * Owns the loader's client objects as list nodes, together with the client router they are made
 * on. CreateClient makes that router on first use, and UpdateClients reconciles the nodes with the
 * list words. Each deletion path detaches an object before destroying it and drops the router once
 * no client remains.
 */
#include "MiddleWare/SimpleLoader.h"

#include <algorithm>

#include "RTOS/DebugPrint.h"

SimpleLoader::SimpleLoader(std::uint16_t id, Bridge* host) : Aplicacao(id, host, false) {}

// Objects are disposed before the client router is reset, since they may be hosted on it.
SimpleLoader::~SimpleLoader() {
    DeleteAllClients();
}

void SimpleLoader::Dispose(std::unique_ptr<Objeto>& object) {
    if (!object) return;
    // Detached first, so that its host hands it nothing while it is destroyed.
    object->SetHost(nullptr);
    object.reset();
}

std::unique_ptr<Objeto> SimpleLoader::CreateClient(std::uint16_t type, std::uint16_t id) {
    // CreateClientObject may put the object on another host, so the router can exist with no
    // client on it until the next empty check.
    if (!clientRouter_) {
        clientRouter_ = std::make_unique<Router>("Rtr:ClientRouter");
        clientRouter_->Start();
    }
    return CreateClientObject(type, *clientRouter_, id);
}

void SimpleLoader::DeleteClient(std::uint16_t id) {
    auto it = std::find_if(clients_.begin(), clients_.end(),
                           [id](const Client& c) { return c.id == id; });
    if (it != clients_.end()) {
        Dispose(it->object);
        clients_.erase(it);
    }
    // Runs even when the id was not found, so a call with an unknown id still drops a router left
    // without clients.
    if (clients_.empty()) clientRouter_.reset();
}

void SimpleLoader::DeleteAllClients() {
    for (Client& c : clients_)
        Dispose(c.object);
    clients_.clear();
    clientRouter_.reset();
}

void SimpleLoader::AddClientEntry(std::uint16_t type, std::uint16_t id) {
    // Only whole pairs are searched: with list [1,10,2], AddClientEntry(2,20) checks only type 1,
    // pops the trailing 2 and gives [1,10,2,20].
    for (std::size_t i = 0; i + 1 < list_.size(); i += 2) {
        if (list_[i] == type) return;
    }
    if (list_.size() % 2 != 0) list_.pop_back();  // an odd word ends no pair
    list_.push_back(type);
    list_.push_back(id);
}

void SimpleLoader::UpdateClients() {
    // Marking every client dead first lets each listed pair claim one old client; a pair listed
    // twice gets a second object, since the first match is by then alive.
    for (Client& c : clients_)
        c.alive = false;
    std::list<Client> created;
    for (std::size_t i = 0; i + 1 < list_.size(); i += 2) {
        const std::uint16_t type = list_[i];
        const std::uint16_t id = list_[i + 1];
        auto kept = std::find_if(clients_.begin(), clients_.end(), [&](const Client& c) {
            return !c.alive && c.type == type && c.id == id;
        });
        if (kept != clients_.end()) {
            kept->alive = true;
            continue;
        }
        // New objects wait in `created` so that the removal pass below sees only old clients; they
        // are spliced in afterwards.
        std::unique_ptr<Objeto> object = CreateClient(type, id);
        if (!object) continue;  // an unknown type, or one that cannot be made now
        LogLine(LogLevel::Debug, "Carregador %d criou tipo %d id %d", GetId(), type, id);
        created.push_back({type, id, std::move(object), true});
    }
    for (auto it = clients_.begin(); it != clients_.end();) {
        if (it->alive) {
            ++it;
            continue;
        }
        LogLine(LogLevel::Debug, "Carregador %d removeu tipo %d id %d", GetId(), it->type, it->id);
        Dispose(it->object);
        it = clients_.erase(it);
    }
    clients_.splice(clients_.end(), created);
    // For example, list [5,7] with clients (5,7) and (6,8): (5,7) is kept, nothing is created and
    // (6,8) is disposed.
    if (clients_.empty()) clientRouter_.reset();
}

std::vector<SimpleLoader::ClientView> SimpleLoader::Clients() const {
    std::vector<ClientView> out;
    for (const Client& c : clients_)
        out.push_back({c.type, c.id, c.object.get()});
    return out;
}
