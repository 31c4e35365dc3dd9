#pragma once
// Thrown by the CSTA argument decoders for an argument the server refuses; the service that
// started the decode answers the invoke with a ROSE Reject carrying the problem. Exactly one of
// the two problems is given, the other holds kNone.

#include <cstdint>

class CstaRejectProblem {
public:
    static constexpr std::uint32_t kNone = 255;
    // General problem: an element with the wrong identifier or an unexpected alternative.
    static constexpr std::uint32_t kBadlyStructuredApdu = 2;
    // Invoke problems.
    static constexpr std::uint32_t kUnrecognizedOperation = 1;
    static constexpr std::uint32_t kResourceLimitation = 3;

    static CstaRejectProblem General(std::uint32_t problem) { return {problem, kNone}; }
    static CstaRejectProblem Invoke(std::uint32_t problem) { return {kNone, problem}; }

    CstaRejectProblem(std::uint32_t general, std::uint32_t invoke)
        : generalProblem(general), invokeProblem(invoke) {}

    std::uint32_t generalProblem;
    std::uint32_t invokeProblem;
};
