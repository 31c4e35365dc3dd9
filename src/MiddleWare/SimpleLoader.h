#pragma once
// The base of the loaders: a list of (type, id) pairs (the words of its parameter key 0x4000),
// one object per pair created through a factory, and the reconcile that keeps the objects in
// step with the list. The objects of a loader without routers of its own live on its client
// router "Rtr:ClientRouter", made at the first client and deleted with the last.

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "MiddleWare/Aplicacao.h"
#include "MiddleWare/Router.h"

class SimpleLoader : public Aplicacao {
public:
    SimpleLoader(std::uint16_t id, Bridge* host);
    ~SimpleLoader() override;

    // Creates the client router when there is none, then the object of that type.
    std::unique_ptr<Objeto> CreateClient(std::uint16_t type, std::uint16_t id);
    // Deletes that client's object and node; the client router goes with the last client.
    void DeleteClient(std::uint16_t id);
    // Appends the pair to the list unless a pair of that type is in it.
    void AddClientEntry(std::uint16_t type, std::uint16_t id);
    // Keeps every client whose (type, id) is still listed, creates the missing ones and deletes
    // the rest.
    void UpdateClients();

    struct ClientView {
        std::uint16_t type;
        std::uint16_t id;
        Objeto* object;
    };
    std::vector<ClientView> Clients() const;
    Router* ClientRouter() const { return clientRouter_.get(); }
    const std::vector<std::uint16_t>& List() const { return list_; }

    // The loader's factory: the object of `type` with `id`, on `router` or on a host of its own
    // choice; null for a type it does not know.
    virtual std::unique_ptr<Objeto> CreateClientObject(std::uint16_t type, Router& router,
                                                       std::uint16_t id) = 0;

protected:
    // Deletes every client (the client router goes with the last).
    void DeleteAllClients();

    std::vector<std::uint16_t> list_;  // the block 0x4000: type, id, type, id, ...

private:
    struct Client {
        std::uint16_t type;
        std::uint16_t id;
        std::unique_ptr<Objeto> object;
        bool alive;
    };
    static void Dispose(std::unique_ptr<Objeto>& object);

    std::list<Client> clients_;
    std::unique_ptr<Router> clientRouter_;
};
