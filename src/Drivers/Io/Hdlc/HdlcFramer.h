#pragma once
// The console's side of the exchange's HDLC-like link, shared by the serial line and the TCP
// connection (UartHdlcFramer, HdlcFramerForTcp). The console is always the initiating side:
// while the link is down it sends the link reset (SABME) and the exchange answers by polling.
//
//   frames        see UartHdlcFrameAnaliser (flags C0/C1, escape 7D, CRC-16 CCITT-FALSE)
//   control       I    bit 0 = 0 | N(S) << 1 | last segment << 4 | N(R) << 5
//                 RR   0x01 | P/F << 4 | N(R) << 5   (P/F = 1: the exchange's keep-alive poll
//                                                     and the console's answer, "RR sync")
//                 REJ  0x09 | N(R) << 5               SABME 0x83
//   message       u16 code (low byte first), then its words; at most 256 bytes per frame, the
//                 last segment marked; accepted for sending when shorter than 32768 bytes
//   window        2 information frames; unacknowledged frames are resent after 500 ms
//   too long      a frame with a right CRC and more than 256 information bytes breaks the
//                 protocol, and its information is not kept: it is taken as any frame of its
//                 control byte (an information frame in sequence is acknowledged) and its message
//                 is dropped, with a line at the default level, so that the exchange's queue
//                 moves on (a reject or a link reset would only bring the frame again from an
//                 exchange that keeps it)
//   line lost     a TCP connection that the exchange closed, or a serial port that fails, ends
//                 the link at once (the owner's OnLinkLost, connected or not): nothing can come
//                 on it any more, and what would be sent meanwhile would be lost unseen
//
// Three threads touch a framer: the reader (which only feeds the analyser and hands each good
// frame to the worker, waiting until the worker has processed it), the worker (which owns every
// piece of link state and does every write) and any thread that calls Send (which only fills
// the send queue). What the send queue holds is counted in LinkBacklog, which the tools' readers
// wait on.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "Drivers/Io/Hdlc/HdlcLinkOwner.h"
#include "Drivers/Io/Hdlc/UartHdlcFrameAnaliser.h"
#include "RTOS/Semaforo.h"
#include "RTOS/Task.h"
#include "Util/CByte.h"

class Trace;

class HdlcFramer {
public:
    static constexpr std::uint32_t kWindow = 2;
    static constexpr std::uint32_t kMaxMessageBytes = 32768;
    static constexpr std::uint32_t kResendMs = 500;
    static constexpr std::uint32_t kSilenceMs = 500;
    static constexpr std::uint32_t kWorkerWaitMs = 300;
    static constexpr std::uint32_t kReaderWaitSliceMs = 200;
    static constexpr std::uint32_t kOutputBytes = 520;
    static constexpr std::uint32_t kTraceGapMs = 600;
    static constexpr std::uint8_t kSabme = 0x83;

    // From now on the link's timers (the resend, the silence check, the worker's look at a silent
    // link) run `divisor` times faster, for the whole process; 1 (the default) keeps the real
    // times. Tests of silent and reset links use it, with an exchange that polls often enough.
    static void SetTimeDivisor(std::uint32_t divisor) {
        timeDivisor_.store(divisor > 0 ? divisor : 1);
    }
    // The timers in force.
    static std::uint32_t ResendMs() { return kResendMs / timeDivisor_.load(); }
    static std::uint32_t SilenceMs() { return kSilenceMs / timeDivisor_.load(); }

    static std::uint8_t ControlRR(std::uint8_t nr, bool pf) {
        return static_cast<std::uint8_t>(0x01 | (pf ? 0x10 : 0) | ((nr & 7) << 5));
    }
    static std::uint8_t ControlREJ(std::uint8_t nr) {
        return static_cast<std::uint8_t>(0x09 | ((nr & 7) << 5));
    }
    static std::uint8_t ControlI(std::uint8_t ns, std::uint8_t nr, bool last) {
        return static_cast<std::uint8_t>(((ns & 7) << 1) | (last ? 0x10 : 0) | ((nr & 7) << 5));
    }

    struct Variant {
        bool serial;
        const char* name;  // in log lines: "UartHdlcFramer" or "HdlcFramerForTcp"
        const char* readerTask;
        const char* workerTask;
        std::uint16_t errorLimit;  // sequence errors, resend rounds and silent periods
        const char* traceHeader;
        const char* traceGroup;
    };

    virtual ~HdlcFramer();
    HdlcFramer(const HdlcFramer&) = delete;
    HdlcFramer& operator=(const HdlcFramer&) = delete;

    // Starts the reader and the worker.
    void StartTasks();
    // Queues one message (any thread). Refused while the link is down, while closing, and for a
    // message of 32768 bytes or more.
    bool Send(std::uint16_t code, const std::uint16_t* words, std::uint16_t count);
    // Marks the framer closing and stops both tasks (then resets the link state).
    void Close();
    // Marks the framer closing only: what the reader sees from now on (a line its owner is
    // shutting down) is no failure of the line. Close follows.
    void MarkClosing();
    bool IsConnected() const { return connected_.load(); }
    bool IsClosing() const { return closing_.load(); }
    bool ReaderRunning() const;
    bool WorkerRunning() const;

    // The protocol trace switch (the bridge's PARAM_TRACE_HDLC).
    static void SetTraceSwitch(bool on) { traceSwitch_.store(on); }
    static bool TraceSwitch() { return traceSwitch_.load(); }

protected:
    HdlcFramer(HdlcLinkOwner& owner, const Variant& variant);

    // The reader's turn: read what the line has and give every byte to Analyse. Answers the
    // reader task's next wait (Task::kYield, 0, or milliseconds).
    virtual int ReadQuantum() = 0;
    // Writes bytes on the line; false when they could not all be written.
    virtual bool WriteBytes(const std::uint8_t* bytes, std::uint32_t n) = 0;
    // Whether a link reset can be sent now (the serial port must be open).
    virtual bool CanSendReset() { return true; }
    // After a link reset went out (serial: baud hunting).
    virtual void AfterReset() {}
    // The serial link's extras, called on the worker.
    virtual void OnConnectedSerial() {}

    // One received byte (reader thread). False when the framer is stopping (the byte is then
    // dropped).
    bool Analyse(std::uint8_t byte);
    bool ReaderStopping() const;
    // The line under the link failed (reader thread): the worker ends the link, once. `cause`
    // is a text that lives as long as the program.
    void LineFailed(const char* cause);

    // Worker-side helpers the variants use.
    void TraceLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FailLine(const char* text);
    void LinkEvent(std::uint16_t event);

    const Variant variant_;
    std::atomic<bool> baudHint_{false};
    std::uint8_t resetCount_ = 0;  // worker
    bool connectedBaud_ = false;   // worker

private:
    static inline std::atomic<std::uint32_t> timeDivisor_{1};

    class Reader;
    class Worker;
    struct Sent {
        std::uint8_t ns;
        CByte wire;
    };

    int WorkerQuantum();
    // How long the worker may sleep when nothing signals it: until the next retransmission or
    // silence check is due. A silent TCP link is looked at every kWorkerWaitMs (its error count
    // rises once per look).
    std::uint32_t WorkerWaitMs() const;
    void ProcessFrame();
    void ProcessControl(std::uint8_t control, const std::uint8_t* info, std::uint32_t n);
    // True when the frame was the one expected (taken and acknowledged). `lost`: its information
    // was not kept, so the message it belongs to is dropped.
    bool ProcessFrameInformation(std::uint8_t ns, std::uint8_t nr, bool last,
                                 const std::uint8_t* info, std::uint32_t n, bool lost = false);
    void ProcessFrameRR(std::uint8_t nr, bool pf);
    void ProcessFrameREJ(std::uint8_t nr);
    void ProcessFrameSABME();
    // The frame the reader holds was too long: only its control byte is known.
    void ProcessFrameTooLong();
    void OnLineFailed(const char* cause);
    void RejectLost(std::uint8_t ns);
    bool HandleAck(std::uint8_t nr);
    bool SendFrameInformation();
    void ResendInformationData();
    void RetransmissionCheck();
    void OnTimeOutFromReader();
    void LinkReset(const char* cause);
    void SendFrameSABME();
    void SendFrameRR();
    void SendFrameRRSYNC();
    void SendFrameREJ(std::uint8_t ns);
    void WriteControl(std::uint8_t control);
    bool Write(const CByte& frame);
    void InicializaDadosHDLC();
    void Deliver();

    HdlcLinkOwner& owner_;
    std::unique_ptr<Reader> reader_;
    std::unique_ptr<Worker> worker_;
    UartHdlcFrameAnaliser analyser_;
    Semaforo workerSignal_;  // posted by the reader and by Send
    Semaforo readerSignal_;  // posted by the worker when it has taken the reader's frame
    std::atomic<bool> frameReady_{false};
    // The frame handed over is one too long (the analyser kept its control byte only).
    std::atomic<bool> frameTooLong_{false};
    // Set by the reader when the line failed, taken by the worker; said once a framer.
    std::atomic<const char*> lineFailure_{nullptr};
    std::atomic<bool> lineFailed_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> closing_{false};
    std::atomic<bool> closed_{false};

    // Send queue (any thread).
    std::mutex queueLock_;
    std::condition_variable queueRoom_;
    std::deque<std::vector<std::uint8_t>> queue_;
    std::size_t queuedBytes_ = 0;  // of the messages in queue_, also counted in LinkBacklog

    // Link state (worker thread).
    std::uint8_t vs_ = 0;
    std::uint8_t vr_ = 0;
    std::deque<Sent> retransmission_;
    std::vector<std::uint8_t> current_;
    std::uint32_t currentSent_ = 0;
    bool sending_ = false;
    std::vector<std::uint8_t> reassembly_;
    bool reassemblyTooLong_ = false;
    bool reassemblyLost_ = false;  // a segment of the message came in a frame too long
    bool awaitingAck_ = false;
    bool rejectSent_ = false;
    std::uint8_t rejectNs_ = 0;
    std::uint16_t sequenceErrors_ = 0;
    std::uint16_t resendCount_ = 0;
    std::uint16_t syncCount_ = 0;
    bool linkUpNotified_ = false;
    std::uint32_t lastTransmit_ = 0;
    std::uint32_t lastResend_ = 0;
    std::uint32_t lastTraceLine_ = 0;
    CByte output_{kOutputBytes};

    std::mutex traceLock_;
    std::unique_ptr<Trace> trace_;
    std::unique_ptr<Trace> failTrace_;

    static inline std::atomic<bool> traceSwitch_{false};
};
