#pragma once
// The clock application (object 10004): the exchange broadcasts its time (kind 1, code 1,
// [u32 seconds since 1970, u32 unused], low words first); when it differs from this machine's
// clock by more than 2 s, the machine's time goes to 10111 as a kind-6 request with code 2 and
// one u32 (two words, low word first).
//
// The exchange sends its time to destination 0, so the clock asks its host for every broadcast;
// a time addressed to the clock itself is taken the same way.

#include <cstdint>

#include "MiddleWare/Objeto.h"

class Relogio final : public Objeto {
public:
    static constexpr std::int64_t kToleranceSeconds = 2;
    static constexpr std::uint16_t kCodeTime = 2;

    // Made without a host: AttachTo puts it on its host once it is whole.
    explicit Relogio(std::uint16_t id);
    ~Relogio() override;

    // Joins the host and asks it for every broadcast (the host forgets that at the detach).
    void AttachTo(Bridge& host);

    void OnBroadcast(std::uint16_t code, const std::uint16_t* data, std::uint16_t words) override;
};
