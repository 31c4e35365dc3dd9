/*
 * Adapts a queued TCP client to tool frames. Each received byte goes through a ToolFrameReceiver,
 * each complete payload is passed to the subclass's OnFrame as a ToolFrame view, and outgoing word
 * arrays are encoded and queued whole. It keeps the count of bytes dropped between frames and the
 * length of the frame under way, and uses them only to log what a new start byte throws away.
 */
#include "Aplicativos/Interfaces/ToolServer/ToolFramer.h"

#include <utility>
#include <vector>

#include "Platform/Socket.h"
#include "RTOS/Clock.h"
#include "RTOS/DebugPrint.h"
#include "RTOS/Erro.h"

ToolFramer::ToolFramer(Handle accepted, std::uint16_t maxPayload, const char* name,
                       const char* oversizeReport, std::string connection,
                       std::size_t maxQueuedBytes, std::uint32_t socketSendBytes,
                       std::uint32_t sendTimeoutMs)
    : QueuedTcpClient(accepted, std::move(connection), maxQueuedBytes, socketSendBytes,
                      sendTimeoutMs),
      receiver_(maxPayload),
      name_(name),
      oversizeReport_(oversizeReport) {
    // A tool that vanishes without closing is noticed.
    if (IsValid()) SetKeepAlive(true);
}

// Stops the connection here, before receiver_ and the other members of this class are destroyed;
// the base destructor runs only after them.
ToolFramer::~ToolFramer() {
    QueuedTcpClient::Stop();
}

void ToolFramer::OnByte(std::uint8_t byte) {
    const int before = receiver_.State();
    const ToolFrameReceiver::Result result = receiver_.Feed(byte, Clock::Tick());
    // State 1 after Feed means a start byte was just taken, either normally from state 0 or as a
    // late restart when before is not 0.
    if (receiver_.State() == 1) {
        // A frame starts: say what was lost before it.
        if (skipped_ != 0)
            DebugPrintf("%s: %u bytes fora de quadro descartados\n", name_, skipped_);
        if (before != 0)
            DebugPrintf("%s: quadro incompleto descartado (%d de %u bytes)\n", name_,
                        before == 3 ? static_cast<int>(receiver_.Received()) : 0,
                        static_cast<unsigned>(lengthBefore_));
        skipped_ = 0;
    } else if (before == 0 && receiver_.State() == 0) {
        // Counts only non-start bytes dropped in state 0; an empty or oversize frame returns to
        // state 0 from state 2 and is not counted.
        ++skipped_;
    }
    lengthBefore_ = receiver_.Length();
    switch (result) {
        case ToolFrameReceiver::Result::kFrame: {
            const auto& payload = receiver_.Payload();
            // The view points into the receiver's buffer, which is valid only until the next Feed,
            // so OnFrame must copy anything it keeps.
            OnFrame(ToolFrame(payload.data(), payload.size()));
            return;
        }
        case ToolFrameReceiver::Result::kOversize:
            if (oversizeReport_ != nullptr) {
                Erro(101, "%s", oversizeReport_);
            } else {
                DebugPrintf("%s: quadro de %u bytes maior que %u descartado\n", name_,
                            static_cast<unsigned>(receiver_.Length()),
                            static_cast<unsigned>(receiver_.MaxPayload()));
            }
            return;
        case ToolFrameReceiver::Result::kEmpty:
        case ToolFrameReceiver::Result::kNone:
            return;
    }
}

bool ToolFramer::SendWords(const std::uint16_t* words, std::size_t count) {
    std::vector<std::uint8_t> bytes;
    if (!ToolFrame::Encode(words, count, bytes)) {
        DebugPrintf("%s: quadro de %zu palavras grande demais, descartado\n", name_, count);
        return false;
    }
    // OnFrameOut sees the encoded bytes before they are queued, even when Enqueue then refuses
    // them.
    OnFrameOut(bytes.data(), bytes.size());
    return Enqueue(std::move(bytes));
}
