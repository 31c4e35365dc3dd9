#pragma once
// Base of every middleware object: a 16-bit id, a host thread (Bridge or Router), sending
// operations, and one virtual handler per message kind chosen by OnMessage. Every default
// handler does nothing.
//
// Handlers run on the host's thread, one message at a time. `data` points at `words` 16-bit
// words that are valid only during the call. A message shorter than the layout its handler reads
// is dropped with a log line, and a length word inside a payload is clamped to the words that
// really follow it.
//
// An object is attached to its host when it is constructed with one and detached when it is
// destroyed. An owner that deletes an object from a thread other than the host's detaches it
// first (SetHost(nullptr)), so that no message reaches the derived part while it is destroyed.

#include <atomic>
#include <cstdint>

class Bridge;

class Objeto {
public:
    static constexpr std::uint16_t kNoId = 0xFFFF;

    Objeto(std::uint16_t id, Bridge* host, bool receiveAll = false);
    virtual ~Objeto();
    Objeto(const Objeto&) = delete;
    Objeto& operator=(const Objeto&) = delete;

    virtual void SetId(std::uint16_t id) { id_ = id; }
    std::uint16_t GetId() const { return id_; }
    Bridge* GetHost() const { return host_.load(std::memory_order_acquire); }
    // With a host and none yet: attach to it. With null: detach from the current host.
    void SetHost(Bridge* host, bool receiveAll = false);
    std::uint32_t AttachResult() const { return attachResult_; }
    std::uint16_t GetParentId() const { return parentId_; }
    void SetParentId(std::uint16_t id) { parentId_ = id; }

    // Parameter store access for applications (Aplicacao); nothing here.
    virtual int DataBankClear(std::uint16_t /*replyTo*/, std::uint16_t /*app*/,
                              std::uint16_t /*bloco*/) {
        return 0;
    }
    virtual int DataBankRead(std::uint16_t /*replyTo*/, std::uint16_t /*app*/,
                             std::uint16_t /*bloco*/) {
        return 0;
    }
    virtual int DataBankWrite(std::uint16_t /*replyTo*/, std::uint16_t /*app*/,
                              std::uint16_t /*bloco*/, const std::uint16_t* /*data*/,
                              std::uint16_t /*words*/) {
        return 0;
    }

    // An object that a thread makes while its host already runs (a server's client) is in the
    // host's table before the rest of it is built. Made within a MadeClosed scope, it takes no
    // message until its maker calls OpenForMessages: what comes for its id before then was meant
    // for the object that held the id before it, and is dropped.
    class MadeClosed {
    public:
        MadeClosed();
        ~MadeClosed();
        MadeClosed(const MadeClosed&) = delete;
        MadeClosed& operator=(const MadeClosed&) = delete;
    };
    void OpenForMessages() { open_.store(true, std::memory_order_release); }
    // Hosts give an object nothing while this is false.
    bool TakesMessages() const { return open_.load(std::memory_order_acquire); }

    // Entry of the host for the object that holds the destination id: code 0xFFFE goes to
    // ReceiveNotice, every other code to Receive.
    void Deliver(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
                 std::uint16_t code, const std::uint16_t* data, std::uint16_t words,
                 std::uint16_t backlogState);
    virtual void ReceiveNotice(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
                               std::uint16_t code, const std::uint16_t* data, std::uint16_t words);
    virtual void Receive(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
                         std::uint16_t code, const std::uint16_t* data, std::uint16_t words,
                         std::uint16_t backlogState);
    // The dispatcher by kind.
    virtual void OnMessage(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
                           std::uint16_t code, const std::uint16_t* data, std::uint16_t words);

    // Handlers by kind.
    virtual void OnTimerValue(std::uint16_t /*code*/, std::uint16_t /*timerId*/,
                              std::uint16_t /*value*/) {}
    virtual void OnTimer(std::uint16_t /*code*/, std::uint16_t /*timerId*/) {}
    virtual void OnMonitorAplicacao(std::uint16_t /*origin*/, std::uint16_t /*destination*/,
                                    std::uint16_t /*code*/, const std::uint16_t* /*data*/,
                                    std::uint16_t /*words*/) {}
    // Kind 3 for this object: chooses the memory handlers by code.
    virtual void OnAplicacao(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                             std::uint16_t words);
    virtual void OnMonitorExtra(std::uint16_t /*extra*/, std::uint16_t /*origin*/,
                                std::uint16_t /*destination*/, std::uint16_t /*code*/,
                                const std::uint16_t* /*data*/, std::uint16_t /*words*/) {}
    virtual void OnExtra(std::uint16_t /*extra*/, std::uint16_t /*origin*/, std::uint16_t /*code*/,
                         const std::uint16_t* /*data*/, std::uint16_t /*words*/) {}
    virtual void OnBroadcast(std::uint16_t /*code*/, const std::uint16_t* /*data*/,
                             std::uint16_t /*words*/) {}
    virtual void OnParentMessage(std::uint16_t /*code*/, const std::uint16_t* /*data*/,
                                 std::uint16_t /*words*/) {}
    virtual void OnOtherMessage(std::uint16_t /*kind*/, std::uint16_t /*origin*/,
                                std::uint16_t /*destination*/, std::uint16_t /*code*/,
                                const std::uint16_t* /*data*/, std::uint16_t /*words*/) {}
    virtual void OnIoCtrl(std::uint16_t /*origin*/, std::uint16_t /*code*/,
                          const std::uint16_t* /*data*/, std::uint16_t /*words*/) {}
    // An answer: code without bit 15, status = payload word 0, data = the words after it.
    virtual void OnIoCtrlAnswer(std::uint16_t /*origin*/, std::uint16_t /*code*/,
                                std::uint16_t /*status*/, const std::uint16_t* /*data*/,
                                std::uint16_t /*words*/) {}
    virtual void OnTrap(std::uint16_t /*origin*/, std::uint16_t /*code*/,
                        const std::uint16_t* /*data*/, std::uint16_t /*words*/) {}
    virtual void OnGetMemoriaDefault(std::uint16_t /*origin*/, std::uint16_t /*bloco*/) {}
    virtual void OnClearMemoria(std::uint16_t /*origin*/, std::uint16_t /*bloco*/) {}
    virtual void OnReadMemoria(std::uint16_t /*origin*/, std::uint16_t /*bloco*/) {}
    virtual void OnWriteMemoria(std::uint16_t /*origin*/, std::uint16_t /*bloco*/,
                                const std::uint16_t* /*data*/, std::uint16_t /*words*/) {}
    virtual void OnAplicacaoCommand(std::uint16_t /*origin*/, std::uint16_t /*code*/,
                                    const std::uint16_t* /*data*/, std::uint16_t /*words*/) {}
    virtual void OnPing(std::uint16_t /*origin*/, std::uint16_t /*code*/) {}
    virtual void OnMonitor(std::uint16_t /*origin*/, std::uint16_t /*code*/,
                           const std::uint16_t* /*data*/, std::uint16_t /*words*/) {}
    virtual void OnBilhetagem(std::uint16_t /*origin*/, std::uint16_t /*code*/,
                              const std::uint16_t* /*data*/, std::uint16_t /*words*/) {}
    virtual void OnMonitorCtiMessage(std::uint32_t /*value*/, std::uint16_t /*origin*/,
                                     std::uint16_t /*destination*/, std::uint16_t /*code*/,
                                     const std::uint16_t* /*data*/, std::uint16_t /*words*/) {}
    virtual void OnCtiMessage(std::uint32_t /*value*/, std::uint16_t /*origin*/,
                              std::uint16_t /*code*/, const std::uint16_t* /*data*/,
                              std::uint16_t /*words*/) {}
    virtual void OnManager(std::uint16_t /*origin*/, std::uint16_t /*code*/,
                           const std::uint16_t* /*data*/, std::uint16_t /*words*/) {}

    // Sending, through the host (nothing without one, answer 0). Origin is this object's id
    // unless given.
    int Send(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
             std::uint16_t code, const std::uint16_t* data, std::uint16_t words);
    int SendIoCtrl(std::uint16_t destination, std::uint16_t code, const std::uint16_t* data,
                   std::uint16_t words);
    int SendIoCtrlValue(std::uint16_t destination, std::uint16_t code, std::uint16_t value);
    // Code with bit 15 set, payload [status, data...]; nothing is sent to 0xFFFF.
    int SendIoCtrlAnswer(std::uint16_t destination, std::uint16_t code, std::uint16_t status,
                         const std::uint16_t* data = nullptr, std::uint16_t words = 0);
    int SendTrap(std::uint16_t code, const std::uint16_t* data, std::uint16_t words);
    int SendTrapValue(std::uint16_t code, std::uint16_t value);
    int SendAplicacao(std::uint16_t destination, std::uint16_t code, const std::uint16_t* data,
                      std::uint16_t words);
    // Payload: data followed by the extra word.
    int SendExtra(std::uint16_t destination, std::uint16_t code, const std::uint16_t* data,
                  std::uint16_t words, std::uint16_t extra);
    int SendExtraFrom(std::uint16_t origin, std::uint16_t destination, std::uint16_t code,
                      const std::uint16_t* data, std::uint16_t words, std::uint16_t extra);
    int SendMonitor(std::uint16_t destination, std::uint16_t code, const std::uint16_t* data,
                    std::uint16_t words);
    int SendBilhetagem(std::uint16_t destination, std::uint16_t code, const std::uint16_t* data,
                       std::uint16_t words);
    int SendManager(std::uint16_t destination, std::uint16_t code, const std::uint16_t* data,
                    std::uint16_t words);
    // Payload: data followed by the value, low word first.
    int SendCtiMessage(std::uint16_t destination, std::uint16_t code, const std::uint16_t* data,
                       std::uint16_t words, std::uint32_t value);

    // Timers owned by this object's id; StartTimer answers the timer id (0xFFFF: none).
    std::uint16_t StartTimer(std::uint32_t periodMs, std::uint16_t mode = 0);
    int RestartTimer(std::uint16_t timerId, std::uint32_t periodMs);
    int StopTimer(std::uint16_t timerId);

    // Asks the host to copy kind-7 broadcasts to this object.
    void SetTrapListener(bool on);

protected:
    // False (with a log line) when a message of `kind`/`code` has fewer than `need` words.
    bool HasWords(std::uint16_t words, std::uint16_t need, std::uint16_t kind, std::uint16_t code,
                  std::uint16_t origin) const;
    // A length word clamped to the words available after `offset`.
    static std::uint16_t Clamp(std::uint16_t length, std::uint16_t words, std::uint16_t offset) {
        const std::uint16_t available = words > offset ? words - offset : 0;
        return length < available ? length : available;
    }

private:
    void OnFailureNotice(std::uint16_t destination, const std::uint16_t* data, std::uint16_t words);

    std::uint16_t id_;
    std::uint16_t parentId_ = kNoId;
    std::atomic<Bridge*> host_{nullptr};
    std::uint32_t attachResult_ = 0;
    std::uint32_t destroyed_ = 0;
    std::atomic<bool> open_;
};
