/*
 * Implements the driver loader, a Loader under the fixed driver-loader id. It publishes itself
 * through a process-wide atomic pointer, supplies defaults for two parameter blocks and creates
 * its client objects from the factories registered under its own id. When the application-list or
 * identification block has no stored value, GetMemoriaDefault answers with DefaultList or
 * DefaultIdentificacao; any other block falls back to the base Loader.
 */
#include "Drivers/DrvLoader.h"

#include <atomic>
#include <cstring>

#include "MiddleWare/LoaderFactories.h"
#include "MiddleWare/Startup.h"
#include "MiddleWare/Vocabulario.h"

namespace {

// Set by the constructor and cleared by the destructor only while it still points at that
// instance, so destroying an older loader never wipes a newer loader's registration.
std::atomic<DrvLoader*> g_drvLoader{nullptr};

constexpr std::uint32_t kStartTimeoutMs = 500;
// "Não Identificado" in ISO-8859-1, the system's text encoding.
constexpr const char* kIdentificacao = "N\xE3o Identificado";
constexpr std::size_t kIdentificacaoWords = 9;

}  // namespace

DrvLoader::DrvLoader(Bridge* host) : Loader(ObjectId::APP_DRV_LOADER, host) {
    g_drvLoader.store(this);
    RegisterStartup(kStartTimeoutMs, Startup::kGiveUp, 0);
}

DrvLoader::~DrvLoader() {
    // Clients are deleted before the pointer is cleared, so Instance() still finds this loader
    // while they are torn down.
    DeleteAllClients();
    DrvLoader* self = this;
    g_drvLoader.compare_exchange_strong(self, nullptr);
}

DrvLoader* DrvLoader::Instance() {
    return g_drvLoader.load();
}

std::vector<std::uint16_t> DrvLoader::DefaultList() {
    using namespace LoaderType;
    using namespace ObjectId;
    // A flat sequence of type then id, repeated: each pair is one application to create.
    return {TYPE_RELOGIO,      APP_RELOGIO,     TYPE_PONTE_STATUS,  APP_PONTE_STATUS,
            TYPE_XMLRPC_APP,   APP_XMLRPC,      TYPE_PONTE_ETHHDLC, APP_PONTE_ETHHDLC,
            TYPE_PONTE_SERIAL, APP_PONTE_SERIAL};
}

std::vector<std::uint16_t> DrvLoader::DefaultIdentificacao() {
    // The text followed by zero bytes, two bytes a word (low byte first).
    std::vector<std::uint16_t> words(kIdentificacaoWords, 0);
    const std::size_t bytes = std::strlen(kIdentificacao);
    // The 16 bytes of the text fill words 0 to 7, and word 8 stays zero. Byte 0 goes to the low
    // byte of word 0 and byte 1 to its high byte. The i / 2 bound would stop a longer text at 9
    // words.
    for (std::size_t i = 0; i < bytes && i / 2 < words.size(); ++i) {
        // Casting through unsigned char keeps 0xE3 from sign-extending to 0xFFE3 where char is
        // signed; that value would also set the high byte of the word.
        const auto b = static_cast<std::uint16_t>(static_cast<unsigned char>(kIdentificacao[i]));
        words[i / 2] |= static_cast<std::uint16_t>(i % 2 == 0 ? b : b << 8);
    }
    return words;
}

bool DrvLoader::GetMemoriaDefault(std::uint16_t bloco, std::vector<std::uint16_t>& out) {
    if (bloco == ParamKey::PARAM_APP_LIST) {
        out = DefaultList();
        return true;
    }
    if (bloco == ParamKey::PARAM_IDENTIFICACAO) {
        out = DefaultIdentificacao();
        return true;
    }
    return Loader::GetMemoriaDefault(bloco, out);
}

std::unique_ptr<Objeto> DrvLoader::CreateClientObject(std::uint16_t type, Router& router,
                                                      std::uint16_t id) {
    // The bridge status application has one id whatever the pair says.
    if (type == LoaderType::TYPE_PONTE_STATUS) id = ObjectId::APP_PONTE_STATUS;
    return LoaderFactories::Create(GetId(), type, router, id);
}
