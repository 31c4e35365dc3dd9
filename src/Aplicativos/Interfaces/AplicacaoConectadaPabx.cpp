/*
 * Registers the application's id with the bridge status application when built and unregisters it
 * when destroyed, and turns that application's connected answer into a connect trap handed to the
 * application's own OnTrap.
 */
#include "Aplicativos/Interfaces/AplicacaoConectadaPabx.h"

#include "MiddleWare/Mensagens.h"
#include "MiddleWare/Vocabulario.h"
#include "RTOS/DebugPrint.h"
#include "RTOS/KernelState.h"

AplicacaoConectadaPabx::AplicacaoConectadaPabx(std::uint16_t id, Bridge* host, bool receiveAll)
    : Aplicacao(id, host, receiveAll) {
    AddToPonte();
}

AplicacaoConectadaPabx::~AplicacaoConectadaPabx() {
    RemoveFromPonte();
}

void AplicacaoConectadaPabx::AddToPonte() {
    SendIoCtrlValue(ObjectId::APP_PONTE_STATUS, IoCtrl::IOCTRL_APP_REGISTER, GetId());
}

void AplicacaoConectadaPabx::RemoveFromPonte() {
    // With a host still attached, the notice takes the ordinary IOCTRL path.
    if (GetHost() != nullptr) {
        SendIoCtrlValue(ObjectId::APP_PONTE_STATUS, IoCtrl::IOCTRL_APP_UNREGISTER, GetId());
        return;
    }
    // Its owner detached it before deleting it: the notice goes straight into the pool.
    if (!KernelState::IsRunning()) return;
    const std::uint16_t id = GetId();
    // Same message as the hosted path carries: IOCTRL_APP_UNREGISTER with the id as its only word,
    // sent with no host.
    Mensagens::Send(nullptr, id, ObjectId::APP_PONTE_STATUS, MSG_IOCTRL,
                    IoCtrl::IOCTRL_APP_UNREGISTER, &id, 1);
}

void AplicacaoConectadaPabx::OnIoCtrlAnswer(std::uint16_t origin, std::uint16_t code,
                                            std::uint16_t status, const std::uint16_t* /*data*/,
                                            std::uint16_t /*words*/) {
    // Only the bridge status application's answer to IOCTRL_CONNECTED counts; its status word
    // becomes the trap's only data word.
    if (origin != ObjectId::APP_PONTE_STATUS || code != IoCtrl::IOCTRL_CONNECTED) return;
    const std::uint16_t state[] = {status};
    OnTrap(ObjectId::APP_PONTE_STATUS, Trap::TRAP_CONNECT, state, 1);
}

void AplicacaoConectadaPabx::OnStart() {
    // The base start runs before the debug line is logged.
    Aplicacao::OnStart();
    LogLine(LogLevel::Debug, "Aplicação %d inicializou", GetId());
}
