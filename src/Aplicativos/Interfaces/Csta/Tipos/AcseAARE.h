#pragma once
// The association answer, [APPLICATION 1] constructed (61), elements in this order:
//   80 02 07 80                            protocol-version, one bit set
//   A1 09 06 07 2B 0C 00 81 5A 81 48       the application context 1.3.12.0.218.200
//   82 03 02 01 r                          result
//   83 05 81 03 02 01 d                    acse-service-user diagnostic
//   AA 0B A2 09 A0 07 30 05 02 03 00 FF FF responding-authentication-value
// The result and the diagnostic are primitive elements whose contents are whole encoded values
// (an INTEGER; a [1] holding an INTEGER) rather than the constructed elements ACSE defines, but
// the clients of this server read them that way, so they are kept.
//   accepted: r = 0 (accepted), d = 0 (null)
//   refused:  r = 2 (rejected-transient), d = 13 (authentication-failure)
//   held:     r = 2 (rejected-transient), d = 1 (no-reason-given): the password was not looked
//             at (the login is held off, or the server's budget of failed checks is spent)

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"

class AcseAARE {
public:
    static constexpr std::uint8_t kAccepted = 0;
    static constexpr std::uint8_t kRejectedTransient = 2;
    static constexpr std::uint8_t kNoDiagnostic = 0;
    static constexpr std::uint8_t kNoReasonGiven = 1;
    static constexpr std::uint8_t kAuthenticationFailure = 13;
    // The application context of every association.
    static constexpr const char* kApplicationContext = "1.3.12.0.218.200";

    static AcseAARE Accepting() { return {kAccepted, kNoDiagnostic}; }
    static AcseAARE Refusing() { return {kRejectedTransient, kAuthenticationFailure}; }
    static AcseAARE HeldOff() { return {kRejectedTransient, kNoReasonGiven}; }

    std::uint8_t result = kAccepted;
    std::uint8_t diagnostic = kNoDiagnostic;
};

void Encode(BER_Buffer& buffer, const AcseAARE& value);
