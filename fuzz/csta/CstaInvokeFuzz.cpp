// Feeds arbitrary bytes to DecodeInvoke and then to the argument decoders of the CSTA types, the
// decoder chosen by the operation value read (as the agent's factory chooses the service). A
// decoder may only succeed or throw BER_Error / CstaRejectProblem; the octets the decoders take
// must encode again without error where the type has an encoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"
#include "Aplicativos/Interfaces/Csta/Ber/CstaInternalError.h"
#include "Aplicativos/Interfaces/Csta/Ber/CstaRejectProblem.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CallingDeviceID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CommonArguments.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionPair.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaApduBuffer.h"
#include "Aplicativos/Interfaces/Csta/Tipos/DivertInfo.h"
#include "Aplicativos/Interfaces/Csta/Tipos/EventCause.h"
#include "Aplicativos/Interfaces/Csta/Tipos/FeatureInfo.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ForwardParameter.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MakeCallArgument.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MessageIDList.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MonitorCrossRefID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MonitorFilter.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MonitorObject.h"
#include "Aplicativos/Interfaces/Csta/Tipos/Rose.h"
#include "Aplicativos/Interfaces/Csta/Tipos/SetDeviceFeature.h"
#include "Aplicativos/Interfaces/Csta/Tipos/VoicePosition.h"

namespace {

// Used for types that are only decoded and are not encoded again.
template <typename T>
void DecodeOnly(BER_Buffer& b) {
    T value;
    Decode(value, b);
}

// Encodes the decoded value into a buffer that is then discarded, so this checks only that
// encoding completes.
template <typename T>
void DecodeAndEncodeAgain(BER_Buffer& b) {
    T value;
    Decode(value, b);
    BER_Buffer out;
    Encode(out, value);
}

void DecodeArgument(std::int32_t opcode, BER_Buffer& b) {
    // The cast comes before the modulo, so a negative opcode still maps into 0 to 16. For example,
    // -1 becomes 4294967295, and 4294967295 % 17 = 0 picks MakeCall. Opcode 71 gives 3,
    // CommonArguments. Remainder 9 has no case of its own and falls to default.
    switch (static_cast<std::uint32_t>(opcode) % 17) {
        case 0: {
            MakeCallArgument a;
            // MakeCallArgument goes through its own named decode and encode functions instead of
            // the generic Decode and Encode.
            DecodeMakeCallArgument(a, b);
            BER_Buffer out;
            EncodeMakeCallArgument(out, a);
            break;
        }
        case 1:
            DecodeAndEncodeAgain<ConnectionID>(b);
            break;
        case 2:
            DecodeAndEncodeAgain<CallingDeviceID>(b);
            break;
        case 3:
            DecodeAndEncodeAgain<CommonArguments>(b);
            break;
        case 4:
            DecodeAndEncodeAgain<MonitorFilter>(b);
            break;
        case 5:
            DecodeAndEncodeAgain<MonitorCrossRefID>(b);
            break;
        case 6:
            DecodeAndEncodeAgain<MediaCallCharacteristics>(b);
            break;
        case 7:
            DecodeAndEncodeAgain<EventCause>(b);
            break;
        case 8: {
            ForwardParameter f;
            // ForwardParameter is read through DecodeContents rather than Decode and is not
            // encoded again.
            DecodeContents(f, b);
            break;
        }
        case 10:
            DecodeOnly<ConnectionPair>(b);
            break;
        case 11:
            DecodeOnly<SetDeviceFeature>(b);
            break;
        case 12:
            DecodeOnly<DivertInfo>(b);
            break;
        case 13:
            DecodeOnly<FeatureInfo>(b);
            break;
        case 14:
            DecodeOnly<MonitorObject>(b);
            break;
        case 15:
            DecodeOnly<MessageIDList>(b);
            break;
        case 16:
            DecodeOnly<VoicePosition>(b);
            break;
        // Only remainder 9 reaches this case. It requires a non-null text from the decoded device
        // ID.
        default: {
            DeviceID d;
            Decode(d, b);
            if (d.Text() == nullptr) std::abort();
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Unlike the BER decoder fuzzer, no selector octet is taken off: the whole input is the APDU.
    CstaApduBuffer b(data, static_cast<std::uint32_t>(size));
    try {
        RoseHeader header;
        // Argument decoding runs only when DecodeInvoke reports a header; any other result ends
        // the input quietly.
        if (Rose::DecodeInvoke(header, b) != Rose::Decoded::kHeader) return 0;
        // The argument is read from wherever the header decode left the buffer.
        DecodeArgument(header.opcode, b);
    } catch (const BER_Error&) {
    } catch (const CstaRejectProblem&) {
    }
    return 0;
}
