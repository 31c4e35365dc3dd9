#pragma once
// The process's pool of dynamic object ids (the kernel makes it over 10300..10600): one id per
// object that comes and goes at run time, such as one per connected client.

#include <cstdint>

#include "MiddleWare/IdBuffer.h"

class ControleDeId {
public:
    // Publishes itself as the process's pool.
    ControleDeId(std::uint16_t first, std::uint16_t last);
    virtual ~ControleDeId();
    ControleDeId(const ControleDeId&) = delete;
    ControleDeId& operator=(const ControleDeId&) = delete;

    // IdBuffer::Alloc on the pool; 0 without a pool.
    static std::uint16_t AllocId();
    // IdBuffer::Free on the pool; 0 without a pool.
    static int FreeId(std::uint16_t id);

private:
    IdBuffer ids_;
};
