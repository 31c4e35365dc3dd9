#pragma once
// A host thread for many objects, with listener lists for broadcasts (kind 1), traps (kind 7)
// and receive-all objects. Every router has loop-back on, so its objects hear one another.
//
// Delivery of one message:
// - destination 0: kind 1 to every broadcast listener, kind 7 to every trap listener, each then
//   also to every receive-all object; any other kind to every object of the table in id order;
// - destination in the table: to that object, then to every other receive-all object;
// - destination not in the table: with filters to every object, else to every receive-all
//   object, else dropped.
// A pass reaches every object that is attached when it starts and still attached when its turn
// comes, whatever the handlers before it attach or detach.

#include <cstdint>
#include <vector>

#include "MiddleWare/Bridge.h"

class Router : public Bridge {
public:
    explicit Router(const char* name, int stackSize = kDefaultSize, int queueSize = kDefaultSize);
    ~Router() override;

    void OnStop() override;

    int Attach(Objeto* object, bool receiveAll, std::uint16_t id = kOwnId) override;
    void DetachId(std::uint16_t id) override;
    void Detach(Objeto* object) override;
    void SetReceiveAll(Objeto* object, bool on) override;
    void SetBroadcastListener(Objeto* object, bool on) override;
    void SetTrapListener(Objeto* object, bool on) override;

protected:
    void Dispatch(const Mensagem& message, std::uint16_t backlogState) override;

private:
    void RouteMessage(const Mensagem& message, std::uint16_t backlogState);
    void SetListener(std::vector<Objeto*>& list, std::uint16_t flag, Objeto* object, bool on);
    // Receive on every object of `objects` that is still on `list` when its turn comes.
    void PassOver(const std::vector<Objeto*>& objects, const std::vector<Objeto*>& list,
                  const Mensagem& message, std::uint16_t destination, std::uint16_t skipId,
                  std::uint16_t backlogState);

    std::vector<Objeto*> receiveAll_;
    std::vector<Objeto*> broadcast_;
    std::vector<Objeto*> trap_;
};
