/*
 * Implements an HDLC-style link layer shared by a serial and a TCP variant. A reader task feeds
 * received bytes to the frame analyser, and a worker task processes frames, sends queued messages
 * and runs the timers. The reader hands each complete frame over through frameReady_ and waits on
 * readerSignal_ until the worker clears it, so the analyser's frame is read only by the worker in
 * between. Send queues messages under queueLock_, and the worker splits them into information
 * frames numbered modulo 8 and keeps them in a retransmission list until they are acknowledged.
 * Link resets, line failures and closing return the state to its start through
 * InicializaDadosHDLC, and the owner hears of messages, sync polls and losses through its
 * callbacks.
 */
#include "Drivers/Io/Hdlc/HdlcFramer.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>

#include "Drivers/Io/LinkBacklog.h"
#include "MiddleWare/Mensagens.h"
#include "MiddleWare/TipoDeMensagem.h"
#include "MiddleWare/Vocabulario.h"
#include "Platform/TickCount.h"
#include "RTOS/DebugPrint.h"
#include "RTOS/KernelState.h"
#include "Util/LogLimiter.h"
#include "Util/Trace.h"

namespace {

// A TCP sender waits up to kTcpQueueWaitMs for the queue to drop below this many messages before
// Send gives up, while a serial sender never waits.
constexpr std::uint32_t kTcpQueueLimit = 100;
constexpr std::uint32_t kTcpQueueWaitMs = 10000;
constexpr std::uint8_t kExtraCloseFlag = 0xC1;
constexpr std::uint32_t kCrcBytes = 2;

// Why the link was reset, for the owner and the log.
constexpr const char* kCauseSequence = "erros de sequência";
constexpr const char* kCauseUnacknowledged = "informação não confirmada pela central";
constexpr const char* kCauseSilence = "sem resposta da central";
constexpr const char* kCauseSabme = "reinício pedido pela central";

// Elapsed times are taken as unsigned differences of this count, so the comparisons stay right
// across its wrap-around.
std::uint32_t Now() {
    return platform::TickCount::Now();
}

}  // namespace

// Each quantum of this task runs ReadQuantum. Stopping it first releases readerSignal_, so a
// reader waiting in Analyse for the worker to take a frame wakes up and sees ReaderStopping.
class HdlcFramer::Reader final : public Task {
public:
    Reader(HdlcFramer& f, const char* name) : Task(name, 2, false), framer_(f) {}
    ~Reader() override { Stop(); }
    int OnQuantum() override { return framer_.ReadQuantum(); }
    int Stop() override {
        framer_.readerSignal_.Release(true);
        return Task::Stop();
    }

private:
    HdlcFramer& framer_;
};

// Each quantum of this task runs WorkerQuantum.
class HdlcFramer::Worker final : public Task {
public:
    Worker(HdlcFramer& f, const char* name) : Task(name, 2, false), framer_(f) {}
    ~Worker() override { Stop(); }
    int OnQuantum() override { return framer_.WorkerQuantum(); }
    int Stop() override {
        // The framer is closing: the worker's next look at its signal finds it so and waits for
        // this stop, and the post makes that look now.
        framer_.workerSignal_.Post(1);
        return Task::Stop();
    }

private:
    HdlcFramer& framer_;
};

HdlcFramer::HdlcFramer(HdlcLinkOwner& owner, const Variant& variant)
    : variant_(variant), owner_(owner), analyser_(variant.serial) {
    workerSignal_.Create(1, 1);
    readerSignal_.Create(0, 1);
    reader_ = std::make_unique<Reader>(*this, variant_.readerTask);
    worker_ = std::make_unique<Worker>(*this, variant_.workerTask);
    // Both timers start at construction, so the first silence and resend checks count from here.
    lastTransmit_ = lastResend_ = Now();
}

HdlcFramer::~HdlcFramer() {
    Close();
}

// The worker is started before the reader, so a frame the reader hands over already has a running
// worker to take it.
void HdlcFramer::StartTasks() {
    worker_->Start();
    reader_->Start();
}

bool HdlcFramer::ReaderRunning() const {
    return reader_->HasStarted() && !reader_->HasFinished();
}

bool HdlcFramer::WorkerRunning() const {
    return worker_->HasStarted() && !worker_->HasFinished();
}

// Either the framer closing or the task's own stop request ends the reader's wait loops.
bool HdlcFramer::ReaderStopping() const {
    return closing_.load() || reader_->StopRequested();
}

// Waking the queueRoom_ waiters lets a Send blocked on a full TCP queue see closing and return
// false.
void HdlcFramer::MarkClosing() {
    closing_.store(true);
    queueRoom_.notify_all();
}

// closed_ makes this run once, whether it is called directly or from the destructor. MarkClosing
// comes first, so the tasks and any waiting sender see closing before the tasks stop. The traces
// are dropped under traceLock_, and TraceLine and FailLine check closing under that same lock, so
// they make no new traces.
void HdlcFramer::Close() {
    if (closed_.exchange(true)) return;
    MarkClosing();
    reader_->Stop();
    worker_->Stop();
    InicializaDadosHDLC();
    std::lock_guard<std::mutex> guard(traceLock_);
    trace_.reset();
    failTrace_.reset();
}

// A message is the 16-bit code followed by the words, all low byte first. For example, count 3
// gives 8 bytes, and the total must stay below kMaxMessageBytes.
bool HdlcFramer::Send(std::uint16_t code, const std::uint16_t* words, std::uint16_t count) {
    const std::uint32_t bytes = 2u * count + 2u;
    // Send is refused while the link is down or closing, so nothing is ever queued for a link that
    // is not up.
    if (!connected_.load() || closing_.load() || bytes >= kMaxMessageBytes) return false;
    if (words == nullptr && count != 0) return false;
    std::vector<std::uint8_t> message;
    message.reserve(bytes);
    message.push_back(static_cast<std::uint8_t>(code & 0xFF));
    message.push_back(static_cast<std::uint8_t>(code >> 8));
    for (std::uint16_t i = 0; i < count; ++i) {
        message.push_back(static_cast<std::uint8_t>(words[i] & 0xFF));
        message.push_back(static_cast<std::uint8_t>(words[i] >> 8));
    }
    {
        // Only TCP blocks while the queue holds kTcpQueueLimit messages. Closing ends the wait
        // early, and a timeout returns false without queueing.
        std::unique_lock<std::mutex> lock(queueLock_);
        if (!variant_.serial &&
            !queueRoom_.wait_for(lock, std::chrono::milliseconds(kTcpQueueWaitMs), [this] {
                return queue_.size() < kTcpQueueLimit || closing_.load();
            })) {
            return false;
        }
        if (closing_.load()) return false;
        // queuedBytes_ and the shared backlog follow the queue. SendFrameInformation and
        // InicializaDadosHDLC take back the same amounts.
        queuedBytes_ += message.size();
        LinkBacklog::Shared().Queued(message.size());
        queue_.push_back(std::move(message));
    }
    // The post wakes the worker, which turns the message into frames once the window has room.
    workerSignal_.Post(1);
    return true;
}

// ---- reader ----

bool HdlcFramer::Analyse(std::uint8_t byte) {
    // While the worker holds the last frame (it is being processed, or the framer is closing)
    // the analyser's buffer is not touched.
    if (frameReady_.load()) return false;
    // Analyse returns false only when a frame is still held or the reader is stopping during its
    // wait. Every other byte, including one that ends a bad-CRC frame, returns true.
    switch (analyser_.Feed(byte)) {
        case UartHdlcFrameAnaliser::Result::kNone:
            return true;
        case UartHdlcFrameAnaliser::Result::kTooLong:
            // Handed over as a good frame: the frames after it wait until it is taken.
            frameTooLong_.store(true);
            [[fallthrough]];
        // The reader then waits in slices of kReaderWaitSliceMs until the worker clears
        // frameReady_, and only stopping ends that wait early. This keeps the analyser's frame
        // intact while ProcessFrame reads it.
        case UartHdlcFrameAnaliser::Result::kGoodFrame:
            frameReady_.store(true);
            workerSignal_.Post(1);
            while (frameReady_.load()) {
                if (ReaderStopping()) return false;
                readerSignal_.Pend(kReaderWaitSliceMs);
            }
            return true;
        // On serial, a CRC error becomes a failure line and a link event only while connected. On
        // TCP it is only logged.
        case UartHdlcFrameAnaliser::Result::kCrcError:
            if (variant_.serial) {
                DebugPrintf("UartHdlcFrameAnaliser CRC invalido recebido\n");
                if (connected_.load()) {
                    FailLine("CRC Invalido");
                    LinkEvent(Trap::LINK_EVT_BAD_CRC);
                }
            } else {
                DebugPrintf("HdlcFramerForTcp CRC invalido recebido\n");
                TraceLine("HdlcFramerForTcp CRC invalido recebido");
            }
            return true;
        // Only the flag is set here, and nothing in this code acts on it.
        case UartHdlcFrameAnaliser::Result::kBaudHint:
            baudHint_.store(true);
            return true;
    }
    return true;
}

// Only the first failure is kept until lineFailed_ is cleared, and none is kept while stopping.
// The worker reports it through OnLineFailed on its next signalled quantum.
void HdlcFramer::LineFailed(const char* cause) {
    if (ReaderStopping() || lineFailed_.exchange(true)) return;
    lineFailure_.store(cause);
    workerSignal_.Post(1);
}

// ---- worker ----

std::uint32_t HdlcFramer::WorkerWaitMs() const {
    // The wait runs to just past the silence limit. For example, with SilenceMs 500 and 200 ms
    // since the last transmit, the wait is 301 ms.
    const std::uint32_t now = Now();
    const std::uint32_t silent = now - lastTransmit_;
    // Already silent (a TCP link, whose silence check does not move lastTransmit): one look per
    // kWorkerWaitMs.
    const std::uint32_t silence = SilenceMs();
    std::uint32_t wait =
        silent <= silence ? silence + 1 - silent : kWorkerWaitMs / timeDivisor_.load();
    // While a frame awaits acknowledgement, the wait is cut to just past the resend time, or to 1
    // ms once that time has passed.
    if (awaitingAck_) {
        const std::uint32_t since = now - lastResend_;
        const std::uint32_t resend = since <= ResendMs() ? ResendMs() + 1 - since : 1;
        if (resend < wait) wait = resend;
    }
    return wait;
}

// Each quantum waits on the worker signal for at most WorkerWaitMs. A post means there is a line
// failure, a frame or a new message to handle, and a timeout runs the silence and resend checks.
int HdlcFramer::WorkerQuantum() {
    // Closing: nothing more to do; the task's stop wakes it.
    if (closing_.load()) return Task::kForever;
    const bool signalled = workerSignal_.Pend(WorkerWaitMs()) != 0;
    if (closing_.load()) return Task::kForever;
    if (signalled) {
        // The cause is taken with exchange, so each reported failure is handled once.
        if (const char* failure = lineFailure_.exchange(nullptr)) OnLineFailed(failure);
        if (frameReady_.load()) {
            // The frame flags are cleared only after ProcessFrame, and then the reader is woken.
            // Clearing them earlier would let the reader write into the analyser's frame while it
            // is being read.
            ProcessFrame();
            frameTooLong_.store(false);
            frameReady_.store(false);
            readerSignal_.Post(1);
            // A link that polls often never lets the worker time out.
            RetransmissionCheck();
            // Nor may it keep a serial link down: an exchange still polling with the sequence
            // number of an earlier session is sent the link reset every half second.
            if (variant_.serial && !connected_.load()) OnTimeOutFromReader();
        }
        // Free window slots are filled from the queue after every signal, which is how Send's
        // posts become frames.
        if (retransmission_.size() < kWindow) SendFrameInformation();
    } else if (!worker_->StopRequested()) {
        OnTimeOutFromReader();
    }
    return 0;
}

void HdlcFramer::ProcessFrame() {
    if (frameTooLong_.load()) {
        ProcessFrameTooLong();
        return;
    }
    const std::uint8_t* frame = analyser_.Frame();
    const std::uint32_t size = analyser_.FrameSize();
    // A frame shorter than a control byte plus the CRC is dropped. For example, size 5 gives
    // control byte frame[0] and 2 information bytes.
    if (size < 1 + kCrcBytes) return;
    ProcessControl(frame[0], frame + 1, size - 1 - kCrcBytes);
}

// When bit 0 is clear the frame carries information, with N(S) in bits 1-3, the final-segment flag
// in bit 4 and N(R) in bits 5-7. For example, 0x52 gives N(S) 1, final and N(R) 2. Low nibble 0x1
// is RR and 0x9 is REJ, and any other byte except kSabme is ignored.
void HdlcFramer::ProcessControl(std::uint8_t control, const std::uint8_t* info, std::uint32_t n) {
    const std::uint8_t nr = control >> 5;
    if ((control & 1) == 0) {
        ProcessFrameInformation((control >> 1) & 7, nr, (control & 0x10) != 0, info, n);
    } else if ((control & 0x0F) == 0x01) {
        ProcessFrameRR(nr, (control & 0x10) != 0);
        if (!variant_.serial) WriteBytes(&kExtraCloseFlag, 1);
    } else if ((control & 0x0F) == 0x09) {
        ProcessFrameREJ(nr);
        if (!variant_.serial) WriteBytes(&kExtraCloseFlag, 1);
    } else if (control == kSabme) {
        ProcessFrameSABME();
    }
}

// On serial, a REJ is sent unless one is outstanding for a different N(S), so it repeats for the
// same gap. On TCP, one is sent only while connected, and then not again until an in-sequence
// frame clears rejectSent_.
void HdlcFramer::RejectLost(std::uint8_t ns) {
    if (variant_.serial) {
        if (!rejectSent_ || rejectNs_ == ns) SendFrameREJ(ns);
    } else if (connected_.load() && !rejectSent_) {
        SendFrameREJ(ns);
    }
}

// Returns true only when the frame was the expected one and was taken into the sequence.
bool HdlcFramer::ProcessFrameInformation(std::uint8_t ns, std::uint8_t nr, bool last,
                                         const std::uint8_t* info, std::uint32_t n, bool lost) {
    // A serial link drops information until it is up.
    if (variant_.serial && !connected_.load()) return false;
    // ahead is how far N(S) is past the expected V(R), modulo 8. Zero is the expected frame, and 1
    // or 2 means frames were missed, so a REJ is asked for. For example, vr_ 6 and ns 0 give ahead
    // 2.
    const std::uint8_t ahead = static_cast<std::uint8_t>((ns - vr_) & 7);
    const bool taken = ahead == 0;
    if (ahead == 1 || ahead == 2) {
        RejectLost(ns);
    } else if (taken) {
        rejectSent_ = false;
        vr_ = (vr_ + 1) & 7;
        // When N(R) acknowledges frames, the errors are cleared and the reply is new information
        // if any, otherwise RR. Without an acknowledgement, serial still piggybacks information
        // when it can but clears the errors only when it falls back to RR, while TCP always
        // answers RR.
        if (HandleAck(nr)) {
            sequenceErrors_ = 0;
            if (!SendFrameInformation()) SendFrameRR();
        } else if (variant_.serial) {
            if (!SendFrameInformation()) {
                SendFrameRR();
                sequenceErrors_ = 0;
            }
        } else {
            SendFrameRR();
            sequenceErrors_ = 0;
        }
        // A frame taken without its information spoils the message being reassembled, and Deliver
        // drops that message at its last segment.
        if (lost) {
            reassemblyLost_ = true;
            reassembly_.clear();
        } else if (!reassemblyTooLong_ && !reassemblyLost_) {
            // A message whose segments would pass kMaxMessageBytes is dropped whole, and no later
            // segment is collected until Deliver clears the flags.
            if (reassembly_.size() + n <= kMaxMessageBytes) {
                reassembly_.insert(reassembly_.end(), info, info + n);
            } else {
                reassemblyTooLong_ = true;
                reassembly_.clear();
            }
        }
        if (last) Deliver();
    } else {
        // Frames 3 or more ahead count toward errorLimit. Reaching it resets the link and skips
        // the retransmission check.
        ++sequenceErrors_;
        if (sequenceErrors_ >= variant_.errorLimit) {
            TraceLine("ProcessFrameInformation: erros de sequencia %d", sequenceErrors_);
            LinkReset(kCauseSequence);
            return false;
        }
        RejectLost(ns);
    }
    // Every information frame handled here, taken or not, also runs the resend timer.
    RetransmissionCheck();
    return taken;
}

void HdlcFramer::Deliver() {
    if (reassemblyLost_) {
        // Said when its frame too long came.
        DebugPrintf("%s mensagem com um quadro longo demais descartada\n", variant_.name);
    } else if (reassemblyTooLong_) {
        DebugPrintf("%s mensagem maior que %u bytes descartada\n", variant_.name, kMaxMessageBytes);
    } else if (reassembly_.size() < 2) {
        DebugPrintf("%s mensagem curta demais descartada\n", variant_.name);
    } else {
        // The first two bytes are the code, low byte first, and the rest are packed into words the
        // same way. An odd trailing byte fills only a low half, so 5 data bytes give 3 words.
        const std::uint16_t code =
            static_cast<std::uint16_t>(reassembly_[0] | (reassembly_[1] << 8));
        const std::size_t bytes = reassembly_.size() - 2;
        std::vector<std::uint16_t> words((bytes + 1) / 2, 0);
        for (std::size_t i = 0; i < bytes; ++i) {
            words[i / 2] |= static_cast<std::uint16_t>(reassembly_[2 + i] << ((i & 1) ? 8 : 0));
        }
        owner_.OnLinkMessage(code, words.data(), static_cast<std::uint16_t>(words.size()));
    }
    // The state is cleared on every path, so the next segment always begins a new message.
    reassembly_.clear();
    reassemblyTooLong_ = false;
    reassemblyLost_ = false;
}

// N(R) acknowledges every frame up to N(R)-1. For example, N(R) 3 with frames 1, 2 and 3
// outstanding erases 1 and 2 and leaves 3. An N(R) that matches no listed frame returns false and
// changes nothing.
bool HdlcFramer::HandleAck(std::uint8_t nr) {
    const std::uint8_t acked = static_cast<std::uint8_t>((nr - 1) & 7);
    for (std::size_t k = 0; k < retransmission_.size(); ++k) {
        if (retransmission_[k].ns != acked) continue;
        retransmission_.erase(retransmission_.begin(),
                              retransmission_.begin() + static_cast<std::ptrdiff_t>(k + 1));
        resendCount_ = 0;
        if (retransmission_.empty()) awaitingAck_ = false;
        return true;
    }
    return false;
}

// Without poll/final, an RR only acknowledges frames and frees window room for more.
void HdlcFramer::ProcessFrameRR(std::uint8_t nr, bool pf) {
    if (!pf) {
        if (variant_.serial && !connected_.load()) {
            TraceLine("UartHdlcFramer::ProcessFrameRR - não conectado");
            return;
        }
        if (HandleAck(nr)) SendFrameInformation();
        return;
    }
    // A poll whose N(R) differs from V(S) means frames are still unacknowledged, so only the
    // resend timer runs.
    if (nr != vs_) {
        RetransmissionCheck();
        return;
    }
    // A poll that acknowledges everything clears both error counts.
    resendCount_ = 0;
    sequenceErrors_ = 0;
    if (retransmission_.empty()) awaitingAck_ = false;
    // On serial, such a poll brings the link up. The owner is told once per session through
    // linkUpNotified_, which each SABME sent clears.
    if (variant_.serial) {
        connected_.store(true);
        if (!linkUpNotified_) {
            linkUpNotified_ = true;
            OnConnectedSerial();
            owner_.OnLinkUp();
        }
        resetCount_ = 0;
        if (!SendFrameInformation()) SendFrameRRSYNC();
        return;
    }
    // On TCP, the link comes up only at the tenth such poll since the last reset, and each poll
    // before that is answered with RR. After that, each poll reaches the owner as a sync.
    if (!connected_.load()) {
        if (++syncCount_ >= 10) connected_.store(true);
        SendFrameRRSYNC();
        return;
    }
    owner_.OnLinkSync();
    if (!SendFrameInformation()) SendFrameRRSYNC();
}

// A REJ is ignored while the link is down, and with nothing outstanding it only clears the resend
// state. A REJ for the oldest outstanding frame resends the whole window. Otherwise its N(R) must
// acknowledge a listed frame, which is released before the rest is resent, and an unknown N(R) is
// dropped.
void HdlcFramer::ProcessFrameREJ(std::uint8_t nr) {
    if (!connected_.load()) return;
    if (retransmission_.empty()) {
        resendCount_ = 0;
        awaitingAck_ = false;
        SendFrameInformation();
        return;
    }
    if (retransmission_.front().ns == nr) {
        ResendInformationData();
    } else {
        bool listed = false;
        for (const auto& s : retransmission_)
            listed = listed || s.ns == ((nr - 1) & 7);
        if (!listed) {
            if (variant_.serial) DebugPrintf("reject com número invalido\n");
            return;
        }
        HandleAck(nr);
        if (!retransmission_.empty()) ResendInformationData();
        SendFrameInformation();
    }
    // Only serial reports the reject as a failure line and a link event, on either resend path.
    if (variant_.serial) {
        FailLine("Pacote rejeitado");
        LinkEvent(Trap::LINK_EVT_REJECTED);
    }
}

// Any SABME from the exchange resets the link, and LinkReset answers with a SABME when
// CanSendReset allows.
void HdlcFramer::ProcessFrameSABME() {
    TraceLine("ProcessFrameSABME");
    LinkReset(kCauseSabme);
}

// The oversized frame's information is never used here, only its control byte and its information
// length.
void HdlcFramer::ProcessFrameTooLong() {
    const std::uint8_t control = analyser_.TooLongControl();
    const std::uint32_t information = analyser_.TooLongInformation();
    TraceLine("%s: quadro longo demais, %u bytes", variant_.name, information);
    const char* outcome;
    if ((control & 1) != 0) {
        // A supervisory frame says all in its control byte.
        ProcessControl(control, nullptr, 0);
        outcome = "recebido, informação ignorada";
    } else {
        // Taken in its place in the sequence, and acknowledged: an exchange that keeps what it
        // sent until it is acknowledged would send it again after a reject or a link reset, and
        // after each of them the link would flap for ever. Its message is what is lost.
        const bool down = variant_.serial && !connected_.load();
        // down is read before the call, so the outcome reports the state the frame arrived in.
        const bool taken = ProcessFrameInformation((control >> 1) & 7, control >> 5,
                                                   (control & 0x10) != 0, nullptr, 0, true);
        outcome = taken ? "recebido e confirmado sem a informação: uma mensagem da central perdida"
                  : down ? "descartado, enlace parado"
                         : "fora de sequência, descartado";
    }
    RepeatableLogLine("HDLC quadro longo demais", LogLevel::Warning,
                      "%s: quadro com %u bytes de informação (limite %u) %s", variant_.name,
                      information, UartHdlcFrameAnaliser::kMaxInformation, outcome);
}

// Like LinkReset, this clears the state before telling the owner, but it sends no SABME and tells
// the owner even when the link was down.
void HdlcFramer::OnLineFailed(const char* cause) {
    TraceLine("%s: %s", variant_.name, cause);
    InicializaDadosHDLC();
    owner_.OnLinkLost(cause);
}

// Fills the window of kWindow frames. When no message is in progress it takes the next queued one
// under queueLock_ and cuts it into pieces of at most kMaxInformation bytes, setting the final
// flag on the last. With a limit of 128, for example, a 300-byte message goes as 128, 128 and 44
// bytes. It returns true when any frame was sent, and the callers then skip their RR.
bool HdlcFramer::SendFrameInformation() {
    bool sent = false;
    while (retransmission_.size() < kWindow) {
        if (!sending_ || currentSent_ >= current_.size()) {
            std::lock_guard<std::mutex> guard(queueLock_);
            if (queue_.empty()) {
                sending_ = false;
                current_.clear();
                break;
            }
            current_ = std::move(queue_.front());
            queue_.pop_front();
            queuedBytes_ -= current_.size();
            LinkBacklog::Shared().Dequeued(1, current_.size());
            currentSent_ = 0;
            sending_ = true;
            // Taking a message makes room, so a TCP Send waiting on a full queue is woken.
            queueRoom_.notify_all();
        }
        std::uint32_t n = static_cast<std::uint32_t>(current_.size()) - currentSent_;
        if (n > UartHdlcFrameAnaliser::kMaxInformation) n = UartHdlcFrameAnaliser::kMaxInformation;
        const bool last = currentSent_ + n >= current_.size();
        Sent frame{vs_, CByte(UartHdlcFrameAnaliser::kMaxWireBytes)};
        UartHdlcFrameAnaliser::Encode(ControlI(vs_, vr_, last), current_.data() + currentSent_, n,
                                      frame.wire);
        currentSent_ += n;
        Write(frame.wire);
        retransmission_.push_back(std::move(frame));
        // Each frame restarts both timers and the resend count, and V(S) steps modulo 8.
        lastTransmit_ = lastResend_ = Now();
        awaitingAck_ = true;
        resendCount_ = 0;
        vs_ = (vs_ + 1) & 7;
        sent = true;
    }
    return sent;
}

// Resends every outstanding frame in order and counts one resend round, which RetransmissionCheck
// compares with errorLimit.
void HdlcFramer::ResendInformationData() {
    if (!connected_.load()) return;
    for (const auto& s : retransmission_) {
        TraceLine("%s::ResendInformationData NS: %d", variant_.name, s.ns);
        Write(s.wire);
    }
    lastResend_ = lastTransmit_ = Now();
    ++resendCount_;
    if (variant_.serial) FailLine("Pacote reenviado");
}

// After ResendMs passes without an acknowledgement, the window is resent while resendCount_ is
// below errorLimit. With errorLimit 3, for example, three rounds are resent and the fourth expiry
// resets the link.
void HdlcFramer::RetransmissionCheck() {
    if (!awaitingAck_ || Now() - lastResend_ <= ResendMs()) return;
    if (resendCount_ < variant_.errorLimit) {
        const bool wasConnected = connected_.load();
        ResendInformationData();
        if (variant_.serial && wasConnected) LinkEvent(Trap::LINK_EVT_RESENT);
        return;
    }
    TraceLine("OnTimeOutFromReader: Information não confirmado");
    LinkReset(kCauseUnacknowledged);
}

// The resend check runs first, and then queued information is sent if the window is empty. A
// silence error is counted only when nothing was sent and SilenceMs has passed since the last
// transmit.
void HdlcFramer::OnTimeOutFromReader() {
    RetransmissionCheck();
    if (retransmission_.empty() && SendFrameInformation()) return;
    if (Now() - lastTransmit_ <= SilenceMs()) return;
    ++sequenceErrors_;
    // Serial restarts the silence timer at each error and resets at once when down, or after
    // errorLimit silences when up. TCP leaves the timer alone, so each later worker wake adds an
    // error until errorLimit is reached.
    if (variant_.serial) {
        lastTransmit_ = Now();
        TraceLine("OnTimeOutFromReader: Sem resposta do destino %d %d", connected_.load() ? 1 : 0,
                  sequenceErrors_);
        if (connected_.load() && sequenceErrors_ < variant_.errorLimit) return;
        TraceLine("OnTimeOutFromReader: Sem resposta do destino Reset %d %d",
                  connected_.load() ? 1 : 0, sequenceErrors_);
        sequenceErrors_ = 0;
        LinkReset(kCauseSilence);
        return;
    }
    if (sequenceErrors_ >= variant_.errorLimit) {
        TraceLine("OnTimeOutFromReader: Sem resposta do destino");
        LinkReset(kCauseSilence);
    }
}

// The owner is told only when the link was up, so further resets of a down link stay silent.
void HdlcFramer::LinkReset(const char* cause) {
    SendFrameSABME();
    // The owner hears of the loss once the link state is reset, so that it sees the link down.
    const bool wasConnected = connected_.load();
    InicializaDadosHDLC();
    if (wasConnected) owner_.OnLinkLost(cause);
}

// When CanSendReset refuses, nothing is sent, and the link-up notice and the reset count stay as
// they are.
void HdlcFramer::SendFrameSABME() {
    if (!CanSendReset()) return;
    WriteControl(kSabme);
    linkUpNotified_ = false;
    ++resetCount_;
    AfterReset();
}

void HdlcFramer::SendFrameRR() {
    WriteControl(ControlRR(vr_, false));
}

void HdlcFramer::SendFrameRRSYNC() {
    WriteControl(ControlRR(vr_, true));
}

// The REJ carries V(R), the first frame wanted again, and rejectNs_ lets RejectLost repeat it on
// serial only for the same gap.
void HdlcFramer::SendFrameREJ(std::uint8_t ns) {
    rejectSent_ = true;
    rejectNs_ = ns;
    WriteControl(ControlREJ(vr_));
}

// A control frame is encoded with no information and restarts only the silence timer, not the
// resend timer.
void HdlcFramer::WriteControl(std::uint8_t control) {
    CByte frame(16);
    UartHdlcFrameAnaliser::Encode(control, nullptr, 0, frame);
    Write(frame);
    lastTransmit_ = Now();
}

// An empty frame counts as written, nothing is written once the worker is asked to stop, and at
// most kOutputBytes of the frame are copied to output_.
bool HdlcFramer::Write(const CByte& frame) {
    if (frame.Size() == 0) return true;
    if (worker_->StopRequested()) return false;
    output_.Set(frame.Data(), 0, frame.Size() > kOutputBytes ? kOutputBytes : frame.Size());
    return WriteBytes(output_.Data(), output_.Size());
}

// Returns the link to its first state: sequence numbers zero, link down, timers restarted, and the
// window, partial message and reassembly dropped. It also removes every queued message from both
// the queue and the shared backlog.
void HdlcFramer::InicializaDadosHDLC() {
    if (variant_.serial && connected_.load()) FailLine("Conexão finalizada");
    TraceLine("InicializaDadosHDLC");
    vs_ = vr_ = 0;
    connected_.store(false);
    awaitingAck_ = false;
    rejectSent_ = false;
    sequenceErrors_ = 0;
    resendCount_ = 0;
    syncCount_ = 0;
    lastTransmit_ = lastResend_ = Now();
    retransmission_.clear();
    current_.clear();
    currentSent_ = 0;
    sending_ = false;
    reassembly_.clear();
    reassemblyTooLong_ = false;
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        LinkBacklog::Shared().Dequeued(queue_.size(), queuedBytes_);
        queue_.clear();
        queuedBytes_ = 0;
    }
    queueRoom_.notify_all();
}

// ---- traces and link events ----

void HdlcFramer::TraceLine(const char* format, ...) {
    // Nothing is traced while the switch is off or the kernel is not running, and the text is
    // formatted before traceLock_ is taken.
    if (!traceSwitch_.load() || !KernelState::IsRunning()) return;
    char text[Trace::kMaxPrintf + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(traceLock_);
    if (closing_.load()) return;
    // The trace is made on first use, and a gap of more than kTraceGapMs since the previous line
    // is marked before the next one.
    if (!trace_)
        trace_ = std::make_unique<Trace>(variant_.traceHeader, variant_.traceGroup, "HDLC");
    const std::uint32_t now = Now();
    if (now - lastTraceLine_ > kTraceGapMs) trace_->Printf("Intervalo > 600 ms\n");
    lastTraceLine_ = now;
    trace_->Printf("%s", text);
}

// The debug print happens for every variant, but only serial writes the Fail trace.
void HdlcFramer::FailLine(const char* text) {
    DebugPrintf("%s\n", text);
    if (!variant_.serial || !KernelState::IsRunning()) return;
    std::lock_guard<std::mutex> guard(traceLock_);
    if (closing_.load()) return;
    if (!failTrace_) failTrace_ = std::make_unique<Trace>("Fail", variant_.traceGroup, "HDLC");
    failTrace_->Printf("%s", text);
}

// The event is sent as a TRAP_ERROR trap with the event as its only word, and only from a serial
// link that is up.
void HdlcFramer::LinkEvent(std::uint16_t event) {
    if (!variant_.serial || !connected_.load()) return;
    const std::uint16_t word = event;
    Mensagens::Send(nullptr, ObjectId::APP_PONTE_STATUS, ObjectId::APP_MANAGER_SERVER, MSG_TRAP,
                    Trap::TRAP_ERROR, &word, 1);
}
