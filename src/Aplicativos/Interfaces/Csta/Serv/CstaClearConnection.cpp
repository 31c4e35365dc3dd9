/*
 * Decodes the clear-connection argument's leading ConnectionID and sends it in the connection
 * layout as FRM_CTI_CLEAR_CONNECTION, returning 1 once the request is sent.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaClearConnection.h"

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaRequestLayouts.h"

int CstaClearConnection::Start() {
    if (!DecodeArgument([this](BER_Buffer& b) { param.Decode(b); })) return 0;
    SendPabxRequest(CtiCode::FRM_CTI_CLEAR_CONNECTION,
                    CstaRequestLayouts::Connection(param.element));
    return 1;
}
