#pragma once
// A loader whose list is its parameter block 0x4000: every change of the block (its load, a write
// through the store, a clear) adds the loader's default pairs that are missing and reconciles the
// objects with the list. Block 1 is empty by default and a change of it has no effect.

#include <cstdint>
#include <utility>
#include <vector>

#include "MiddleWare/SimpleLoader.h"

class Registro : public SimpleLoader {
public:
    using Pairs = std::vector<std::pair<std::uint16_t, std::uint16_t>>;

    Registro(std::uint16_t id, Bridge* host);
    ~Registro() override;

    // Block 1 changed; nothing here.
    virtual void OnBlocoUm() {}
    // The (type, id) pairs every list gets when it lacks their type; none here.
    virtual Pairs GetDefaultClients() { return {}; }

protected:
    void OnMemoriaChanged(std::uint16_t bloco, const std::uint16_t* data,
                          std::uint16_t words) override;
    bool GetMemoriaDefault(std::uint16_t bloco, std::vector<std::uint16_t>& out) override;
};
