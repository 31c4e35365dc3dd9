/*
 * Decodes one client ACSE APDU and answers through the agent: Decode dispatches on the first octet
 * and passes an AARQ's association data to the agent, and the Send methods encode an AARE, RLRE or
 * ABRT and hand the octets to the agent's SendApdu. The agent is held by reference and must
 * outlive the controller.
 */
#include "Aplicativos/Interfaces/Csta/ACSE/AcseControler.h"

#include "Aplicativos/Interfaces/Csta/CstaAgente.h"
#include "Aplicativos/Interfaces/Csta/Tipos/AcseAARE.h"
#include "Aplicativos/Interfaces/Csta/Tipos/AcseAARQ.h"
#include "Aplicativos/Interfaces/Csta/Tipos/AcseABRT.h"
#include "Aplicativos/Interfaces/Csta/Tipos/AcseRLRE.h"
#include "Aplicativos/Interfaces/Csta/Tipos/AcseRLRQ.h"

AcseControler::AcseControler(CstaAgente& agent, const std::uint8_t* data, std::uint32_t length)
    : agent_(agent), buffer_(data, length), associationType_(agent.AssociationType()) {}

std::uint8_t AcseControler::Decode() {
    // An empty APDU returns 0 without reading.
    if (buffer_.Remaining() == 0) return 0;
    // The identifier is only peeked, so each type's Decode reads its own tag again.
    switch (buffer_.PeekByte()) {
        case AcseAARQ::kIdentifier: {
            AcseAARQ aarq;
            ::Decode(aarq, buffer_);
            agent_.SetAssociationRequest(aarq.associationType, aarq.user, aarq.password);
            return AcseAARQ::kIdentifier;
        }
        // RLRQ and ABRT are decoded only to check them and consume their octets; their contents
        // are dropped.
        case AcseRLRQ::kIdentifier: {
            AcseRLRQ rlrq;
            ::Decode(rlrq, buffer_);
            return AcseRLRQ::kIdentifier;
        }
        case AcseABRT::kIdentifier: {
            AcseABRT abrt;
            ::Decode(abrt, buffer_);
            return AcseABRT::kIdentifier;
        }
        // An unknown identifier consumes nothing.
        default:
            return 0;
    }
}

namespace {

template <typename Apdu>
std::vector<std::uint8_t> Octets(const Apdu& apdu) {
    BER_Buffer out;
    ::Encode(out, apdu);
    return {out.Data(), out.Data() + out.Size()};
}

}  // namespace

std::vector<std::uint8_t> AcseControler::RefusingAARE() {
    return Octets(AcseAARE::Refusing());
}

std::vector<std::uint8_t> AcseControler::HeldAARE() {
    return Octets(AcseAARE::HeldOff());
}

std::vector<std::uint8_t> AcseControler::AbortApdu() {
    return Octets(AcseABRT{});
}

void AcseControler::SendAARE(bool accepted) {
    // A refusal here is the same octets RefusingAARE returns.
    const std::vector<std::uint8_t> out = accepted ? Octets(AcseAARE::Accepting()) : RefusingAARE();
    agent_.SendApdu(out.data(), static_cast<std::uint32_t>(out.size()));
}

void AcseControler::SendHeldAARE() {
    const std::vector<std::uint8_t> out = HeldAARE();
    agent_.SendApdu(out.data(), static_cast<std::uint32_t>(out.size()));
}

void AcseControler::SendRLRE() {
    // The RLRE is sent straight from the buffer, without a copy into a vector.
    BER_Buffer out;
    ::Encode(out, AcseRLRE{});
    agent_.SendApdu(out.Data(), out.Size());
}

void AcseControler::SendABRT() {
    const std::vector<std::uint8_t> out = AbortApdu();
    agent_.SendApdu(out.data(), static_cast<std::uint32_t>(out.size()));
}
