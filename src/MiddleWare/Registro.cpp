/*
 * Ties the loader's list to its parameter store, turning each store change into a list top-up
 * followed by a reconcile.
 */
#include "MiddleWare/Registro.h"

#include "MiddleWare/Vocabulario.h"

Registro::Registro(std::uint16_t id, Bridge* host) : SimpleLoader(id, host) {
    AddMemoria(ParamKey::PARAM_APP_LIST, list_);
}

Registro::~Registro() = default;

void Registro::OnMemoriaChanged(std::uint16_t bloco, const std::uint16_t* /*data*/,
                                std::uint16_t /*words*/) {
    if (bloco == ParamKey::PARAM_BLOCO_UM) {
        OnBlocoUm();
    } else if (bloco == ParamKey::PARAM_APP_LIST) {
        // AddClientEntry skips types already listed, so a pair that came from the store keeps its
        // id over the default's.
        for (const auto& [type, id] : GetDefaultClients())
            AddClientEntry(type, id);
        UpdateClients();
    }
}

bool Registro::GetMemoriaDefault(std::uint16_t bloco, std::vector<std::uint16_t>& out) {
    if (bloco != ParamKey::PARAM_BLOCO_UM && bloco != ParamKey::PARAM_APP_LIST) return false;
    out.clear();
    return true;
}
