#pragma once
// A short-lived task that finds which of the ports COM1 to COM9 can be opened and answers the
// serial bridge server's port-listing request: kind 6, code 0x800A, from the serial bridge
// server to the requester, payload [1, the port numbers in ascending order]. The port the link
// uses is listed without being opened; a port that another program holds is not listed.

#include <cstdint>

#include "Drivers/Io/Uart/Uart.h"
#include "RTOS/Task.h"

class GetCommPorts final : public Task {
public:
    static constexpr int kLastPort = 9;
    static constexpr std::uint32_t kMaxAnswerWords = 10;
    static constexpr std::uint32_t kTimeoutMs = 6000;

    // `portInUse`: the name of the port the link uses; with `inUse` set its number is the digit
    // in its fourth character.
    GetCommPorts(std::uint16_t requester, const char* portInUse, bool inUse);
    ~GetCommPorts() override;

    int OnStart() override;
    int OnQuantum() override;
    void OnStop() override;

    // The answer as it stands (valid once the task has ended).
    const std::uint16_t* Answer() const { return answer_; }
    std::uint32_t AnswerWords() const { return answerWords_; }

private:
    std::uint16_t requester_;
    int counter_ = 0;
    std::uint32_t answerWords_ = 1;
    int inUse_ = 0;
    std::uint16_t answer_[kMaxAnswerWords] = {};
};
