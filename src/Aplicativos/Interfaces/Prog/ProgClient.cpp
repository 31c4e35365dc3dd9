/*
 * Serves one programmer tool. SizeVerifyAndCorrect sends kind-3 frames to converter_, which turns
 * them into requests to the exchange; it forwards kind-6 frames as IOCTRL and leaves other kinds
 * to the overridable OnUnknownKind. The exchange's answers arrive through the memory and
 * OnAnswer800C to OnAnswer8015 callbacks. Each callback builds a kind-3 frame with a ProgConverter
 * builder and passes it to RelayFrame, which sends only while the client is logged in.
 */
#include "Aplicativos/Interfaces/Prog/ProgClient.h"

#include "MiddleWare/Vocabulario.h"

ProgClient::ProgClient(const ToolFamily& family, std::uint16_t id, ToolServer& server,
                       Handle socket)
    : ToolClient(family, id, server, socket), converter_(*this) {}

ProgClient::~ProgClient() {
    CloseClient();
}

void ProgClient::SizeVerifyAndCorrect(const ToolFrame& frame) {
    switch (frame.Kind()) {
        case MSG_APLICACAO:
            Programming(frame);
            return;
        case MSG_IOCTRL:
            // The forward's result is ignored, so a refused IOCTRL gets no answer from this
            // method.
            ForwardIoCtrl(frame);
            return;
        default:
            OnUnknownKind(frame);
            return;
    }
}

// This is the default for subclasses: the frame is answered as not served.
void ProgClient::OnUnknownKind(const ToolFrame& frame) {
    AnswerNotServed(frame);
}

void ProgClient::Programming(const ToolFrame& frame) {
    // Convert's result is ignored, so a code it does not recognise is dropped without an answer.
    converter_.Convert(frame);
}

void ProgClient::RelayFrame(const std::vector<std::uint16_t>& frame) {
    // Every answer path goes through here, so answers that arrive while the client is logged out
    // are dropped.
    if (IsLoggedIn()) SendFrame(frame);
}

void ProgClient::OnReadMemoriaAnswer(std::uint16_t app, std::uint16_t bloco,
                                     const std::uint16_t* data, std::uint16_t words,
                                     std::uint16_t status) {
    RelayFrame(ProgConverter::ReadAnswer(app, bloco, data, words, status));
}

void ProgClient::OnClearMemoriaAnswer(std::uint16_t app, std::uint16_t bloco,
                                      std::uint16_t status) {
    RelayFrame(ProgConverter::ClearAnswer(app, bloco, status));
}

void ProgClient::OnWriteMemoriaAnswer(std::uint16_t app, std::uint16_t bloco,
                                      std::uint16_t status) {
    RelayFrame(ProgConverter::WriteAnswer(app, bloco, status));
}

// The bank answers use the base codes 0x800C, 0x800D, 0x800E and 0x8011, and the builder adds 256
// per bank: bank 2 turns 0x800C into 0x820C.
void ProgClient::OnAnswer800C(std::uint16_t bank, std::uint32_t address, const std::uint16_t* data,
                              std::uint16_t words, std::uint16_t status) {
    RelayFrame(ProgConverter::BankDataAnswer(0x800C, bank, address, data, words, status));
}

void ProgClient::OnAnswer800D(std::uint16_t bank, std::uint32_t address, std::uint16_t status) {
    RelayFrame(ProgConverter::BankAnswer(0x800D, bank, address, status));
}

void ProgClient::OnAnswer800E(std::uint16_t bank, std::uint32_t address, std::uint16_t status) {
    RelayFrame(ProgConverter::BankAnswer(0x800E, bank, address, status));
}

void ProgClient::OnAnswer8011(std::uint16_t bank, std::uint32_t address, const std::uint16_t* data,
                              std::uint16_t words, std::uint16_t status) {
    RelayFrame(ProgConverter::BankDataAnswer(0x8011, bank, address, data, words, status));
}

// The 8012 to 8015 callbacks pass their fields on unchanged; the ProgConverter builders do the
// packing.
void ProgClient::OnAnswer8012(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint32_t d,
                              std::uint16_t status) {
    RelayFrame(ProgConverter::Answer8012(a, b, c, d, status));
}

void ProgClient::OnAnswer8013(std::uint16_t a, std::uint16_t b, std::uint16_t status) {
    RelayFrame(ProgConverter::Answer8013(a, b, status));
}

void ProgClient::OnAnswer8014(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t e,
                              std::uint32_t d, const std::uint16_t* data, std::uint16_t words,
                              std::uint16_t status) {
    RelayFrame(ProgConverter::Answer8014(a, b, c, e, d, data, words, status));
}

void ProgClient::OnAnswer8015(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t e,
                              std::uint16_t status) {
    RelayFrame(ProgConverter::Answer8015(a, b, c, e, status));
}
