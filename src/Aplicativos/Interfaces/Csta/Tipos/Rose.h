#pragma once
// The ROSE APDUs of the CSTA association (remote operations, X.219 / X.229):
//
//   Invoke       A1 L { INTEGER invokeId, INTEGER opcode, argument }
//   ReturnResult A2 L { INTEGER invokeId, SEQUENCE { INTEGER opcode, result } }
//   ReturnError  A3 L { INTEGER invokeId, INTEGER errorValue, parameter }
//   Reject       A4 L { INTEGER invokeId, [0] general problem | [1] invoke problem }
//
// The encoders write in front of what the buffer holds: the caller first encodes the argument,
// result, parameter or problem, then calls the encoder, whose lengths cover the whole buffer.
// Invoke ids are kept as signed 32-bit values throughout.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"

struct RoseHeader {
    std::int32_t invokeId = 0;
    // The operation value; in a ReturnError, the error value.
    std::int32_t opcode = 0;
};

class Rose {
public:
    static constexpr std::uint8_t kInvoke = 0xA1;
    static constexpr std::uint32_t kInvokeTag = 1;
    static constexpr std::uint32_t kReturnResultTag = 2;
    static constexpr std::uint32_t kReturnErrorTag = 3;
    static constexpr std::uint32_t kRejectTag = 4;

    // What DecodeInvoke could read.
    enum class Decoded { kNotInvoke, kNoInvokeId, kNoOpcode, kHeader };

    static void EncodeInvoke(BER_Buffer& buffer, const RoseHeader& header);
    static void EncodeReturnResult(BER_Buffer& buffer, const RoseHeader& header);
    static void EncodeReturnError(BER_Buffer& buffer, const RoseHeader& header);
    static void EncodeReject(BER_Buffer& buffer, std::int32_t invokeId);

    // Reads an Invoke's identifier, length, invoke id and operation value, stopping at the first
    // element that is not the expected one (the fields not reached are left as they were). The
    // cursor is left at the argument, and reads stay inside the Invoke. Throws BER_Error for
    // octets that run short.
    static Decoded DecodeInvoke(RoseHeader& header, BER_Buffer& buffer);
    static bool IsInvoke(std::uint8_t firstOctet) { return firstOctet == kInvoke; }
};
