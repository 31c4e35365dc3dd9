#pragma once
// The base of every application that the exchange must be able to reach: it asks the bridge
// status application (10204) to route its id from the exchange while it exists, and turns that
// application's answer to IOCTRL_CONNECTED into a TRAP_CONNECT of its own (1 up, 0 down).

#include <cstdint>

#include "MiddleWare/Aplicacao.h"

class AplicacaoConectadaPabx : public Aplicacao {
public:
    AplicacaoConectadaPabx(std::uint16_t id, Bridge* host, bool receiveAll = false);
    ~AplicacaoConectadaPabx() override;

    void OnIoCtrlAnswer(std::uint16_t origin, std::uint16_t code, std::uint16_t status,
                        const std::uint16_t* data, std::uint16_t words) override;

protected:
    void OnStart() override;

private:
    void AddToPonte();
    void RemoveFromPonte();
};
