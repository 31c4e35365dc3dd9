/*
 * Decodes a send-tones argument and sends its connection and characters to the exchange as
 * FRM_CTI_SEND_DTMF.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaSendDtmfTones.h"

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaRequestLayouts.h"

int CstaSendDtmfTones::Start() {
    if (!DecodeArgument([this](BER_Buffer& b) { param.Decode(b); })) return 0;
    SendPabxRequest(CtiCode::FRM_CTI_SEND_DTMF,
                    CstaRequestLayouts::Tones(param.connection, param.characters.c_str()));
    // Returns 1 to wait for the exchange's answer.
    return 1;
}
