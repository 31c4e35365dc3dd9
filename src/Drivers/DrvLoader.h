#pragma once
// The driver loader (object 10002): the exchange links, the bridge status application, the
// clock application and the console control application, all on its client router. With no
// stored list it runs its default list (not merged into a stored one, so a stored list can leave
// a default out):
//
//   type   id      object
//   300    10004   clock application
//   405    10204   bridge status application (always id 10204)
//   10112  10117   console control application
//   404    10202   bridge server over TCP with HDLC framing ("Com Ponte EthHdlc")
//   400    10200   bridge server over the serial line ("Com Ponte 232")
//
// Its block 0x400B holds an identification text, "Não Identificado" by default (9 words). The
// objects come from the factories registered for 10002 (LoaderFactories).

#include <cstdint>
#include <memory>
#include <vector>

#include "MiddleWare/Loader.h"

class DrvLoader final : public Loader {
public:
    explicit DrvLoader(Bridge* host);
    ~DrvLoader() override;

    static DrvLoader* Instance();
    static std::vector<std::uint16_t> DefaultList();
    static std::vector<std::uint16_t> DefaultIdentificacao();

    std::unique_ptr<Objeto> CreateClientObject(std::uint16_t type, Router& router,
                                               std::uint16_t id) override;

protected:
    bool GetMemoriaDefault(std::uint16_t bloco, std::vector<std::uint16_t>& out) override;
};
