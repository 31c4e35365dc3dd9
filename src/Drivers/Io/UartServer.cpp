/*
 * Serves the serial bridge. It turns the link block into a UartSetting for each new client and
 * gives clients fixed timings of 4 s, 15 s and 1 s. It restarts itself when the link setting
 * changes, and answers a port-listing request by starting a new GetCommPorts job.
 */
#include "Drivers/Io/UartServer.h"

#include "Drivers/Io/Uart/GetCommPorts.h"
#include "Drivers/Io/UartClient.h"
#include "MiddleWare/ControleDeId.h"
#include "MiddleWare/Vocabulario.h"

namespace {
constexpr const char* kName = "Com Ponte 232";
}

UartServer::UartServer(std::uint16_t id) : PonteServer(id, kName, ParamKey::PARAM_COM_PORT) {}

UartServer::~UartServer() {
    // The listing is dropped here, ahead of the base server's teardown.
    listing_.reset();
}

std::vector<std::uint16_t> UartServer::GetDefaultLinkConfig() {
    std::uint16_t words[UartSetting::kWords];
    // The default setting, 57600 and "COM1", laid out as its 28 words.
    UartSetting().ToWords(words);
    return std::vector<std::uint16_t>(words, words + UartSetting::kWords);
}

std::unique_ptr<PonteClient> UartServer::CreateClient(std::uint16_t id) {
    const auto& block = LinkBlock();
    const UartSetting setting =
        UartSetting::FromWords(block.data(), static_cast<std::uint32_t>(block.size()));
    return std::make_unique<UartClient>(id, *this, setting);
}

void UartServer::ClientRegistration(std::uint32_t& timeoutMs, std::uint32_t& retryMs,
                                    std::uint32_t& delayMs) const {
    timeoutMs = kClientTimeoutMs;
    retryMs = kClientRetryMs;
    delayMs = kClientDelayMs;
}

void UartServer::ResetClient() {
    // A disabled server keeps no client; with none yet, one is made under a newly allocated id,
    // otherwise the existing one is set up again with the same three timings.
    if (!Enabled()) return;
    if (!client_) {
        MakeClient(ControleDeId::AllocId(), 0);
        return;
    }
    SetUpClient(kClientTimeoutMs, kClientRetryMs, kClientDelayMs);
}

void UartServer::OnLinkConfigChanged() {
    // An IOCTRL_START to the server's own id, so the new setting is taken up by a fresh start.
    SendIoCtrl(GetId(), IoCtrl::IOCTRL_START, nullptr, 0);
}

bool UartServer::OnVariantIoCtrl(std::uint16_t origin, std::uint16_t code,
                                 const std::uint16_t* /*data*/, std::uint16_t /*words*/) {
    // Any other code is left to the caller by answering false.
    if (code != IoCtrl::IOCTRL_LIST_COMPORTS) return false;
    // A listing still running is dropped before the next one starts.
    listing_.reset();
    const auto& block = LinkBlock();
    const UartSetting setting =
        block.empty()
            ? UartSetting()
            : UartSetting::FromWords(block.data(), static_cast<std::uint32_t>(block.size()));
    // The third argument tells the listing whether a client exists.
    listing_ = std::make_unique<GetCommPorts>(origin, setting.name.c_str(), client_ != nullptr);
    listing_->Start();
    return true;
}
