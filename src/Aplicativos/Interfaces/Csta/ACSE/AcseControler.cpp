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
    if (buffer_.Remaining() == 0) return 0;
    switch (buffer_.PeekByte()) {
        case AcseAARQ::kIdentifier: {
            AcseAARQ aarq;
            ::Decode(aarq, buffer_);
            agent_.SetAssociationRequest(aarq.associationType, aarq.user, aarq.password);
            return AcseAARQ::kIdentifier;
        }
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
        default:
            return 0;
    }
}

void AcseControler::SendAARE(bool accepted) {
    BER_Buffer out;
    ::Encode(out, accepted ? AcseAARE::Accepting() : AcseAARE::Refusing());
    agent_.SendApdu(out.Data(), out.Size());
}

void AcseControler::SendHeldAARE() {
    BER_Buffer out;
    ::Encode(out, AcseAARE::HeldOff());
    agent_.SendApdu(out.Data(), out.Size());
}

void AcseControler::SendRLRE() {
    BER_Buffer out;
    ::Encode(out, AcseRLRE{});
    agent_.SendApdu(out.Data(), out.Size());
}

void AcseControler::SendABRT() {
    BER_Buffer out;
    ::Encode(out, AcseABRT{});
    agent_.SendApdu(out.Data(), out.Size());
}
