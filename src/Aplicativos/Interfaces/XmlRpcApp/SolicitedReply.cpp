/*
 * Routes the answers addressed to one sender into the request list of the call currently bound to
 * it, and counts and drops those that come after the call released it. Every entry point takes
 * mutex_, so list_ and due_ change together.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/SolicitedReply.h"

#include "Aplicativos/Interfaces/XmlRpcApp/CSolicitedProgsControl.h"
#include "RTOS/Clock.h"
#include "RTOS/DebugPrint.h"

SolicitedReply::SolicitedReply(std::uint16_t id) : Aplicacao(id, nullptr) {}

SolicitedReply::~SolicitedReply() {
    // The sender is detached before the base goes away, so it no longer belongs to the host.
    SetHost(nullptr);
}

void SolicitedReply::Bind(CSolicitedProgsControl& list) {
    std::lock_guard<std::mutex> guard(mutex_);
    list_ = &list;
}

std::size_t SolicitedReply::Release() {
    std::lock_guard<std::mutex> guard(mutex_);
    std::size_t open = 0;
    if (list_ != nullptr) {
        // Only requests not yet done are counted. They are added to due_ so that their late
        // answers are dropped rather than taken as new ones.
        for (const SolicitedProg& r : list_->Requests()) {
            if (!r.done) ++open;
        }
    }
    list_ = nullptr;
    due_ += open;
    releasedAt_ = Clock::Tick();
    return open;
}

bool SolicitedReply::Idle() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return list_ == nullptr && due_ == 0;
}

std::size_t SolicitedReply::Due() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return due_;
}

std::uint32_t SolicitedReply::ReleasedAt() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return releasedAt_;
}

void SolicitedReply::OnReadMemoriaAnswer(std::uint16_t app, std::uint16_t bloco,
                                         const std::uint16_t* data, std::uint16_t words,
                                         std::uint16_t status) {
    std::lock_guard<std::mutex> guard(mutex_);
    // With no list bound, the answer belongs to a call that already gave up, or to no call at all.
    if (list_ == nullptr) {
        DropLocked(app, bloco);
        return;
    }
    list_->SetReadAnswer(app, bloco, data, words, status);
}

void SolicitedReply::OnWriteMemoriaAnswer(std::uint16_t app, std::uint16_t bloco,
                                          std::uint16_t status) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (list_ == nullptr) {
        DropLocked(app, bloco);
        return;
    }
    list_->SetWriteAnswer(app, bloco, status);
}

void SolicitedReply::DropLocked(std::uint16_t app, std::uint16_t bloco) {
    // due_ never goes below 0: an answer beyond the count owed is logged differently and counts
    // against nothing.
    if (due_ > 0) {
        --due_;
        DebugPrintf("XmlRpcApp: resposta atrasada descartada App %d Bloco %d\n", app, bloco);
    } else {
        DebugPrintf("XmlRpcApp: resposta sem pedido descartada App %d Bloco %d\n", app, bloco);
    }
}
