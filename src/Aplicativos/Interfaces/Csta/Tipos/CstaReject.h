#pragma once
// A ROSE Reject: the invoke problem as [1] when no general problem is given, else the general
// problem as [0], each as INTEGER contents of its 16-bit value.
//   invoke problem 1 for invoke id 5:  A4 06 02 01 05 81 01 01
//   general problem 2 for invoke id 5: A4 06 02 01 05 80 01 02

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/CstaRejectProblem.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaResult.h"

class CstaReject : public CstaResult {
public:
    CstaReject(std::int32_t invokeId, std::uint32_t invokeProblem);
    CstaReject(std::int32_t invokeId, std::uint32_t generalProblem, std::uint32_t invokeProblem);
    // The problem a decoder threw.
    CstaReject(std::int32_t invokeId, const CstaRejectProblem& problem)
        : CstaReject(invokeId, problem.generalProblem, problem.invokeProblem) {}

    std::uint32_t generalProblem;
    std::uint32_t invokeProblem;
    std::int32_t invokeId;

private:
    void Encode();
};
