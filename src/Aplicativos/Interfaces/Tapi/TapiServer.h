#pragma once
// The telephony-interface application (loader type 10103, on "RTR:Cti"): a plain application
// with no behaviour of its own; it only holds its id in the middleware.

#include <cstdint>

#include "MiddleWare/Aplicacao.h"

class TapiServer final : public Aplicacao {
public:
    TapiServer(std::uint16_t id, Bridge* host);
    ~TapiServer() override;
};
