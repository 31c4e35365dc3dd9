#pragma once
// The service object of each CSTA operation the server serves, by operation value:
//
//    1 alternate call     10 make call            20 single-step conference   73 monitor stop
//    2 answer call        11 make predictive call 50 single-step transfer     74 snapshot device
//    3 call completion    12 query device         51 escape                   75 snapshot call
//    4 clear call         13 reconnect call       52 system status           500-502, 504-506,
//    5 clear connection   14 retrieve call        71 monitor start           508, 509, 511
//    6 conference call    15 set feature          72 change monitor filter      voice unit
//    7 consultation call  16 transfer call
//    8 divert call        17 associate data
//    9 hold call          18 park call
//                         19 send DTMF tones
// Every other value is not served (the agent rejects it as an unrecognised operation).

#include <cstdint>
#include <memory>

#include "Aplicativos/Interfaces/Csta/CstaProcesso.h"

class CstaServiceFactory {
public:
    static bool Serves(std::int32_t opcode);
    // The service with the agent's operation timer (8000 ms unless set); null for an
    // operation not served.
    static std::unique_ptr<CstaProcesso> Create(CstaAgente& agent,
                                                std::unique_ptr<CstaApduBuffer> argument,
                                                std::int32_t invokeId, std::int32_t opcode);
};
