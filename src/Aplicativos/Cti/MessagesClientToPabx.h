#pragma once
// The numbering of one service's requests to the exchange's CTI application: 1, 2, ... 65534,
// then 0, 1, ... (65535 is never handed out, it means "no request").

#include <cstdint>

class MessagesClientToPabx {
public:
    static constexpr std::uint32_t kNoTransaction = 65535;

    // The next transaction number.
    std::uint32_t Next() {
        counter_ = counter_ + 1;
        if (counter_ == kNoTransaction) counter_ = 0;
        return counter_;
    }
    std::uint32_t Current() const { return counter_; }

private:
    std::uint32_t counter_ = 0;
};
