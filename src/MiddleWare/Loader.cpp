/*
 * Answers every request except IOCTRL_SET with status 0, and creates client objects through the
 * factory registry keyed by its own object id.
 */
#include "MiddleWare/Loader.h"

#include "MiddleWare/LoaderFactories.h"
#include "MiddleWare/Vocabulario.h"

Loader::Loader(std::uint16_t id, Bridge* host) : Registro(id, host) {}

Loader::~Loader() = default;

void Loader::OnIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* /*data*/,
                      std::uint16_t /*words*/) {
    if (code == IoCtrl::IOCTRL_SET) return;
    SendIoCtrlAnswer(origin, code, 0);
}

std::unique_ptr<Objeto> Loader::CreateClientObject(std::uint16_t type, Router& router,
                                                   std::uint16_t id) {
    // A type with no registered factory for this loader id yields null.
    return LoaderFactories::Create(GetId(), type, router, id);
}
