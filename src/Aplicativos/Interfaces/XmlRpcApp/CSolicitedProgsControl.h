#pragma once
// The requests that one XML-RPC call sends into the middleware, filled by the answers that
// arrive on the router thread, with one bounded wait for all of them.
//
// The call's thread queues the requests (AddRead, AddWrite), opens the list to the answers with
// PostResps, and waits. The owner that sends the requests serves this one list (XmlRpcApp gives
// each call a sender of its own), so every answer it hands over belongs to one of them. An answer
// taken before PostResps waits for it, so that no answer is applied to a list that is still being
// built. An answer is matched to the first request with its application, block and kind that has
// none yet; one that matches nothing changes nothing.
//
// The list lives for one call; whoever hands answers to it makes sure that it is not destroyed
// while an answer is being applied (XmlRpcApp holds its own lock around both).

#include <atomic>
#include <cstdint>
#include <vector>

#include "Aplicativos/Interfaces/XmlRpcApp/SolicitedProg.h"
#include "RTOS/Semaforo.h"

class Aplicacao;

class CSolicitedProgsControl {
public:
    // Every caller's wait for the answers.
    static constexpr std::uint32_t kWaitMs = 3000;
    // How long an answer waits for the list to be opened before it is dropped.
    static constexpr std::uint32_t kRespsWaitMs = kWaitMs;

    explicit CSolicitedProgsControl(Aplicacao* owner = nullptr);
    ~CSolicitedProgsControl();
    CSolicitedProgsControl(const CSolicitedProgsControl&) = delete;
    CSolicitedProgsControl& operator=(const CSolicitedProgsControl&) = delete;

    void SetOwner(Aplicacao* owner) { owner_ = owner; }

    // Queue a request and send it from the owner: 1, or 0 without an owner or when it could not
    // be sent (nothing is queued then).
    int AddRead(std::uint16_t app, std::uint16_t key);
    int AddWrite(std::uint16_t app, std::uint16_t key, const std::uint16_t* data,
                 std::uint16_t words);
    // Lets answers be applied; called once, after the last request is queued.
    void PostResps();
    // 1 when every request is answered (at once, or within `ms`); 0 after the time-out, without
    // requests, or when the list was aborted.
    int Wait(std::uint32_t ms);
    // Ends a wait under way (and every later one) with 0.
    void Abort();

    // Router thread: the answers.
    void SetReadAnswer(std::uint16_t app, std::uint16_t key, const std::uint16_t* data,
                       std::uint16_t words, std::uint16_t status);
    void SetWriteAnswer(std::uint16_t app, std::uint16_t key, std::uint16_t status);

    // After the wait: the first read (or write) request with that application and block.
    const SolicitedProg* FindRead(std::uint16_t app, std::uint16_t key) const;
    const SolicitedProg* FindWrite(std::uint16_t app, std::uint16_t key) const;
    bool AllExecuted() const;
    const std::vector<SolicitedProg>& Requests() const { return requests_; }

private:
    const SolicitedProg* Find(std::uint16_t app, std::uint16_t key, std::uint16_t kind) const;
    SolicitedProg* FindOpen(std::uint16_t app, std::uint16_t key, std::uint16_t kind);

    Semaforo semProgs_;  // posted once every request is done
    Semaforo semResps_;  // the answers' lock: starts taken, first released by PostResps
    Aplicacao* owner_;
    std::vector<SolicitedProg> requests_;
    std::atomic<bool> aborted_{false};
};
