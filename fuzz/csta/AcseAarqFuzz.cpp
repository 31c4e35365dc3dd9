// Feeds arbitrary bytes to the ACSE readers (AARQ, RLRQ, ABRT), chosen by the first octet as the
// agent chooses them. A reader may only succeed or throw BER_Error / CstaRejectProblem.
#include <cstddef>
#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"
#include "Aplicativos/Interfaces/Csta/Ber/CstaRejectProblem.h"
#include "Aplicativos/Interfaces/Csta/Tipos/AcseAARQ.h"
#include "Aplicativos/Interfaces/Csta/Tipos/AcseABRT.h"
#include "Aplicativos/Interfaces/Csta/Tipos/AcseRLRQ.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaApduBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    CstaApduBuffer b(data, static_cast<std::uint32_t>(size));
    try {
        switch (data[0]) {
            case AcseRLRQ::kIdentifier: {
                AcseRLRQ r;
                Decode(r, b);
                break;
            }
            case AcseABRT::kIdentifier: {
                AcseABRT a;
                Decode(a, b);
                break;
            }
            default: {
                AcseAARQ a;
                Decode(a, b);
                break;
            }
        }
    } catch (const BER_Error&) {
    } catch (const CstaRejectProblem&) {
    }
    return 0;
}
