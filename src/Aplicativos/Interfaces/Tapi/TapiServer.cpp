/*
 * A bare application that joins its host when made and leaves it when destroyed.
 */
#include "Aplicativos/Interfaces/Tapi/TapiServer.h"

TapiServer::TapiServer(std::uint16_t id, Bridge* host) : Aplicacao(id, host) {}

TapiServer::~TapiServer() {
    SetHost(nullptr);
}
