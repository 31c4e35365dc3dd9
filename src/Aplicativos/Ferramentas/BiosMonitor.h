#pragma once
// Answers reads of its blocks 1, 2 and 3 with the process-wide counters that the console resets
// at start (none of them is counted in this system):
//
//   block 1   0x8004 [1, own id, 1, 8, u32 count1, u32 count2]   (8 words)
//   block 2   0x8004 [1, own id, 2, 7, u32 count3, u16 count4]   (7 words)
//   block 3   0x8004 [1, own id, 3, 7, u32 count5, u16 count6]   (7 words)
//
// u32 values go low word first. Reads of other blocks get no answer.

#include <atomic>
#include <cstdint>

#include "MiddleWare/Objeto.h"

class BiosMonitor final : public Objeto {
public:
    BiosMonitor(std::uint16_t id, Bridge* host);
    ~BiosMonitor() override;

    void OnReadMemoria(std::uint16_t origin, std::uint16_t bloco) override;

    static void ResetCounters();

private:
    static inline std::atomic<std::uint32_t> count1_{0};
    static inline std::atomic<std::uint32_t> count2_{0};
    static inline std::atomic<std::uint32_t> count3_{0};
    static inline std::atomic<std::uint16_t> count4_{0};
    static inline std::atomic<std::uint32_t> count5_{0};
    static inline std::atomic<std::uint16_t> count6_{0};
};
