/*
 * Decodes the associate-data argument and sends the existing call with the [2] text as
 * FRM_CTI_ASSOCIATE_DATA.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaAssociateData.h"

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaRequestLayouts.h"

int CstaAssociateData::Start() {
    if (!DecodeArgument([this](BER_Buffer& b) { param.Decode(b); })) return 0;
    // The presence flag travels with the text because an absent [2] leaves correlator empty.
    SendPabxRequest(CtiCode::FRM_CTI_ASSOCIATE_DATA,
                    CstaRequestLayouts::ConnectionAndText(
                        param.existingCall, param.tail.HasCorrelator(), param.tail.correlator));
    return 1;
}
