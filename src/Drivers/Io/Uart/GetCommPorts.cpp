/*
 * Checks COM1 to COM9, one port per task quantum, and sends the list of ports that opened, plus
 * the port in use, to the requester when the task stops.
 */
#include "Drivers/Io/Uart/GetCommPorts.h"

#include <string>

#include "MiddleWare/Mensagens.h"
#include "MiddleWare/TipoDeMensagem.h"
#include "MiddleWare/Vocabulario.h"
#include "Platform/SerialPort.h"

GetCommPorts::GetCommPorts(std::uint16_t requester, const char* portInUse, bool inUse)
    : Task("GetCommPorts", 0, false), requester_(requester) {
    // The port in use comes from the fourth character, so COM3 gives 3. A shorter name, or one
    // without a digit there, leaves inUse_ at 0, which matches no port.
    if (inUse && portInUse != nullptr && std::string(portInUse).size() >= 4) {
        const char digit = portInUse[3];
        if (digit >= '0' && digit <= '9') inUse_ = digit - '0';
    }
}

GetCommPorts::~GetCommPorts() {
    Stop();
}

int GetCommPorts::OnStart() {
    counter_ = 0;
    answerWords_ = 1;
    return 1;
}

int GetCommPorts::OnQuantum() {
    // counter_ counts from 1, and the task ends after port 9.
    if (++counter_ > kLastPort) return kEnd;
    bool listed = counter_ == inUse_;
    if (!listed) {
        platform::SerialPort probe;
        listed = probe.Open("COM" + std::to_string(counter_), Uart::kDefaultBaud,
                            Uart::kDefaultStopBits);
        probe.Close();
    }
    // answer_[0] is the status word, so at most nine port numbers fit.
    if (listed && answerWords_ < kMaxAnswerWords) {
        answer_[answerWords_++] = static_cast<std::uint16_t>(counter_);
    }
    return 0;
}

void GetCommPorts::OnStop() {
    answer_[0] = 1;
    Mensagens::Send(nullptr, ObjectId::APP_PONTE_SERIAL, requester_, MSG_IOCTRL,
                    IoCtrl::IOCTRL_LIST_COMPORTS | 0x8000, answer_,
                    static_cast<std::uint16_t>(answerWords_));
}
