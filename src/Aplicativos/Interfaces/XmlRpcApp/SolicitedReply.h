#pragma once
// The sender of a solicited call's requests: an application of its own, with an id from the
// dynamic id pool, on the control application's host. Owners answer a request to its sender, so
// the answers of one call come back addressed to that call's sender alone, and an answer that
// arrives after its call gave up can never complete a later call: the later call has another
// sender while this one still waits for an answer.
//
// One call at a time: Bind gives it the call's list, Release takes the list back when the call
// ends and counts the answers still due. Those are dropped as they come (with a log line); once
// none is due the sender may serve another call. Answers and Bind/Release meet under the
// sender's own lock, so the list is never used after Release returns.

#include <cstdint>
#include <mutex>

#include "MiddleWare/Aplicacao.h"

class CSolicitedProgsControl;

class SolicitedReply final : public Aplicacao {
public:
    // Made without a host; the owner attaches it (SetHost) and frees its id after deleting it.
    explicit SolicitedReply(std::uint16_t id);
    ~SolicitedReply() override;

    // The call's list takes the answers from now on.
    void Bind(CSolicitedProgsControl& list);
    // The call is over: answers the number of its requests still unanswered.
    std::size_t Release();
    // No call is bound and no answer is due.
    bool Idle() const;
    // Answers still due from calls that gave up.
    std::size_t Due() const;
    // The tick of the last Release.
    std::uint32_t ReleasedAt() const;

protected:
    void OnReadMemoriaAnswer(std::uint16_t app, std::uint16_t bloco, const std::uint16_t* data,
                             std::uint16_t words, std::uint16_t status) override;
    void OnWriteMemoriaAnswer(std::uint16_t app, std::uint16_t bloco,
                              std::uint16_t status) override;

private:
    // mutex_ held: an answer that no call waits for.
    void DropLocked(std::uint16_t app, std::uint16_t bloco);

    mutable std::mutex mutex_;
    CSolicitedProgsControl* list_ = nullptr;
    std::size_t due_ = 0;
    std::uint32_t releasedAt_ = 0;
};
