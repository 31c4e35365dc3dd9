#pragma once
// A loader that answers requests: IOCTRL_SET (2) is ignored, every other request is answered with
// its code and bit 15 set and status 0. Its objects come from the factories registered for its
// own id (LoaderFactories).

#include <cstdint>
#include <memory>

#include "MiddleWare/Registro.h"

class Loader : public Registro {
public:
    Loader(std::uint16_t id, Bridge* host);
    ~Loader() override;

    void OnIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                  std::uint16_t words) override;

    // The registered factory of `type` for this loader, on `router`.
    std::unique_ptr<Objeto> CreateClientObject(std::uint16_t type, Router& router,
                                               std::uint16_t id) override;
};
