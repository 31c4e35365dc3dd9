#pragma once
// A programmer tool's connection. After its login:
//   kind 3   programming frames: one memory request to the exchange's 118 each (ProgConverter)
//   kind 6   {6, code, destination, count, data}: MSG_IOCTRL to that destination; its answer
//            comes back as {6, code | 0x8000, status, origin, count, data}
//   others   {6, code | 0x8000, 0, 0, 0}
// Requests to the client come to the tool as {6, code, origin, count, data}; the exchange's
// answers to the memory requests as the kind-3 frames of ProgConverter.h; the state of the
// exchange link as {7, 4, 10200, 1, 1 up / 0 down}.

#include <cstdint>

#include "Aplicativos/Interfaces/Prog/ProgConverter.h"
#include "Aplicativos/Interfaces/ToolServer/ToolClient.h"

class ProgClient : public ToolClient {
public:
    ProgClient(const ToolFamily& family, std::uint16_t id, ToolServer& server, Handle socket);
    ~ProgClient() override;

protected:
    void SizeVerifyAndCorrect(const ToolFrame& frame) override;
    bool RelaysIoCtrl() const override { return true; }
    // A kind this family does not handle.
    virtual void OnUnknownKind(const ToolFrame& frame);
    // Kind 3: the programming request.
    void Programming(const ToolFrame& frame);

    void OnReadMemoriaAnswer(std::uint16_t app, std::uint16_t bloco, const std::uint16_t* data,
                             std::uint16_t words, std::uint16_t status) override;
    void OnClearMemoriaAnswer(std::uint16_t app, std::uint16_t bloco,
                              std::uint16_t status) override;
    void OnWriteMemoriaAnswer(std::uint16_t app, std::uint16_t bloco,
                              std::uint16_t status) override;
    void OnAnswer800C(std::uint16_t bank, std::uint32_t address, const std::uint16_t* data,
                      std::uint16_t words, std::uint16_t status) override;
    void OnAnswer800D(std::uint16_t bank, std::uint32_t address, std::uint16_t status) override;
    void OnAnswer800E(std::uint16_t bank, std::uint32_t address, std::uint16_t status) override;
    void OnAnswer8011(std::uint16_t bank, std::uint32_t address, const std::uint16_t* data,
                      std::uint16_t words, std::uint16_t status) override;
    void OnAnswer8012(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint32_t d,
                      std::uint16_t status) override;
    void OnAnswer8013(std::uint16_t a, std::uint16_t b, std::uint16_t status) override;
    void OnAnswer8014(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t e,
                      std::uint32_t d, const std::uint16_t* data, std::uint16_t words,
                      std::uint16_t status) override;
    void OnAnswer8015(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t e,
                      std::uint16_t status) override;

    // Sends a frame while logged in.
    void RelayFrame(const std::vector<std::uint16_t>& frame);

    ProgConverter converter_;
};
