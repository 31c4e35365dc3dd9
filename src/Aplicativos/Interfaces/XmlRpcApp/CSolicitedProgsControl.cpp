/*
 * Collects the reads and writes that one call sends through its owner, matches the answers handed
 * over on another thread to them, and gives the caller one wait for all of them. semResps_ starts
 * taken and works as the answers' lock: PostResps releases it, and an answer that cannot take it
 * within kRespsWaitMs is dropped. Each answer marks the first open request of its application,
 * block and kind. The answer that completes the list posts semProgs_, which Wait pends on. Abort
 * posts it too, so that Wait returns 0.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/CSolicitedProgsControl.h"

#include <algorithm>

#include "MiddleWare/Aplicacao.h"
#include "RTOS/DebugPrint.h"

CSolicitedProgsControl::CSolicitedProgsControl(Aplicacao* owner) : owner_(owner) {
    // Both start empty: semResps_ until PostResps, semProgs_ until the last answer or Abort.
    semProgs_.Create(0, 1);
    semResps_.Create(0, 1);
}

CSolicitedProgsControl::~CSolicitedProgsControl() {
    semProgs_.Close();
    semResps_.Close();
}

int CSolicitedProgsControl::AddRead(std::uint16_t app, std::uint16_t key) {
    if (owner_ == nullptr) return 0;
    SolicitedProg request;
    request.app = app;
    request.key = key;
    request.kind = Apl::APL_READ;
    // Queued before it is sent: its answer may come at once (it then waits for PostResps).
    requests_.push_back(std::move(request));
    // A request that could not be sent is taken back off the list, so Wait never waits for an
    // answer that cannot come.
    if (owner_->RequestReadMemoria(app, key) == 0) {
        requests_.pop_back();
        return 0;
    }
    return 1;
}

int CSolicitedProgsControl::AddWrite(std::uint16_t app, std::uint16_t key,
                                     const std::uint16_t* data, std::uint16_t words) {
    if (owner_ == nullptr) return 0;
    SolicitedProg request;
    request.app = app;
    request.key = key;
    request.kind = Apl::APL_WRITE;
    requests_.push_back(std::move(request));
    if (owner_->RequestWriteMemoria(app, key, data, words) == 0) {
        requests_.pop_back();
        return 0;
    }
    return 1;
}

void CSolicitedProgsControl::PostResps() {
    semResps_.Post(1);
}

void CSolicitedProgsControl::Abort() {
    aborted_.store(true);
    semProgs_.Post(1);
}

int CSolicitedProgsControl::Wait(std::uint32_t ms) {
    DebugPrintf("CSolicitedProgsControl::Wait\n");
    if (requests_.empty()) {
        DebugPrintf("CSolicitedProgsControl::nolist\n");
        return 0;
    }
    // The done marks are written by the answers under semResps.
    bool all = false;
    // The lock is held only while the done marks are read; if it is not released in time, `all`
    // stays false and the wait falls to semProgs_.
    if (semResps_.Pend(ms) != 0) {
        all = AllExecuted();
        semResps_.Post(1);
    }
    if (all && !aborted_.load()) {
        DebugPrintf("CSolicitedProgsControl::AllExecuted\n");
        return 1;
    }
    // An abort skips the wait, and an abort during it turns its post into 0.
    const int posted = aborted_.load() ? 0 : semProgs_.Pend(ms);
    const int outcome = posted != 0 && !aborted_.load() ? 1 : 0;
    DebugPrintf("CSolicitedProgsControl::Pend %d\n", outcome);
    return outcome;
}

SolicitedProg* CSolicitedProgsControl::FindOpen(std::uint16_t app, std::uint16_t key,
                                                std::uint16_t kind) {
    auto it = std::find_if(requests_.begin(), requests_.end(), [&](const SolicitedProg& r) {
        // Answered requests are skipped, so two reads of one block get their answers in the order
        // they were queued.
        return !r.done && r.app == app && r.key == key && r.kind == kind;
    });
    return it != requests_.end() ? &*it : nullptr;
}

void CSolicitedProgsControl::SetReadAnswer(std::uint16_t app, std::uint16_t key,
                                           const std::uint16_t* data, std::uint16_t words,
                                           std::uint16_t status) {
    if (semResps_.Pend(kRespsWaitMs) == 0) return;
    if (SolicitedProg* r = FindOpen(app, key, Apl::APL_READ)) {
        r->result = status;
        r->done = true;
        // With null data, only the status is recorded.
        if (data != nullptr) r->data.assign(data, data + words);
        if (AllExecuted()) semProgs_.Post(1);
    }
    semResps_.Post(1);
}

void CSolicitedProgsControl::SetWriteAnswer(std::uint16_t app, std::uint16_t key,
                                            std::uint16_t status) {
    if (semResps_.Pend(kRespsWaitMs) == 0) return;
    if (SolicitedProg* r = FindOpen(app, key, Apl::APL_WRITE)) {
        r->result = status;
        r->done = true;
        if (AllExecuted()) {
            DebugPrintf("CSolicitedProgsControl::semProgs.Post\n");
            semProgs_.Post(1);
        }
    }
    DebugPrintf("CSolicitedProgsControl::semResps.Post\n");
    semResps_.Post(1);
}

const SolicitedProg* CSolicitedProgsControl::Find(std::uint16_t app, std::uint16_t key,
                                                  std::uint16_t kind) const {
    auto it = std::find_if(requests_.begin(), requests_.end(), [&](const SolicitedProg& r) {
        // The done mark is ignored here: the first request queued with that application, block and
        // kind is returned.
        return r.app == app && r.key == key && r.kind == kind;
    });
    return it != requests_.end() ? &*it : nullptr;
}

const SolicitedProg* CSolicitedProgsControl::FindRead(std::uint16_t app, std::uint16_t key) const {
    return Find(app, key, Apl::APL_READ);
}

const SolicitedProg* CSolicitedProgsControl::FindWrite(std::uint16_t app, std::uint16_t key) const {
    return Find(app, key, Apl::APL_WRITE);
}

// True for an empty list too.
bool CSolicitedProgsControl::AllExecuted() const {
    return std::all_of(requests_.begin(), requests_.end(),
                       [](const SolicitedProg& r) { return r.done; });
}
