#pragma once
// An object with configuration kept in parameter blocks, a start handshake with the start-up
// sequencer, and subscribers that are told when a block changes.
//
// Start: the application registers with the sequencer (RegisterStartup); at APL_START [0] it
// reads every registered block that is not loaded yet from the store, and once every block has
// been answered it runs OnStart, which tells the sequencer. A block the store holds (status 1)
// takes the stored words; one it does not hold (3) takes the application's default; one it cannot
// read (2) is cleared in the store and then takes the default.
//
// The application protocol (kind 3), payload words:
//   requests   [app, bloco, n, 0, data...] plus one unused word (read 4, clear 3, write 5, default
//   2) answers    [status, app, bloco, n, data...] plus one unused word (0x8002..0x8005) notices
//   APL_RESET 7, APL_SET 8 from the store; APL_CHANGED 9 to subscribers subscribe  APL_SUBSCRIBE 10
//   / APL_UNSUBSCRIBE 11 [0, subscriber]
// A message shorter than its layout is dropped with a log line; a length word is clamped to the
// words that follow it.

#include <atomic>
#include <cstdint>
#include <list>
#include <vector>

#include "MiddleWare/BlocoDeMemoria.h"
#include "MiddleWare/Objeto.h"

class Aplicacao : public Objeto {
public:
    Aplicacao(std::uint16_t id, Bridge* host, bool receiveAll = false);
    ~Aplicacao() override;

    // The store, for this object's own blocks or another application's.
    int DataBankClear(std::uint16_t replyTo, std::uint16_t app, std::uint16_t bloco) override;
    int DataBankRead(std::uint16_t replyTo, std::uint16_t app, std::uint16_t bloco) override;
    int DataBankWrite(std::uint16_t replyTo, std::uint16_t app, std::uint16_t bloco,
                      const std::uint16_t* data, std::uint16_t words) override;

    // Block registration: `contents` is the owner's member that holds the block; it is emptied
    // now. A block registered again is only marked not loaded.
    void AddMemoria(std::uint16_t bloco, std::vector<std::uint16_t>& contents);
    int ClearStoredMemoria(std::uint16_t bloco, std::uint16_t replyTo);
    int ReadStoredMemoria(std::uint16_t bloco, std::uint16_t replyTo);
    int WriteStoredMemoria(std::uint16_t bloco, const std::uint16_t* data, std::uint16_t words,
                           std::uint16_t replyTo);
    // Replaces a registered block's contents, then tells OnMemoriaChanged and every subscriber.
    void SetMemoria(std::uint16_t bloco, const std::uint16_t* data, std::uint16_t words);

    // Requests to another application.
    int RequestMemoriaDefault(std::uint16_t app, std::uint16_t bloco);
    int RequestClearMemoria(std::uint16_t app, std::uint16_t bloco);
    int RequestReadMemoria(std::uint16_t app, std::uint16_t bloco);
    int RequestWriteMemoria(std::uint16_t app, std::uint16_t bloco, const std::uint16_t* data,
                            std::uint16_t words);
    int SubscribeMemoria(std::uint16_t app);
    int UnsubscribeMemoria(std::uint16_t app);

    // Stores the arguments and registers with the start-up sequencer.
    virtual void RegisterStartup(std::uint32_t timeoutMs, std::uint32_t retryMs,
                                 std::uint32_t delayMs);

    bool IsStarted() const { return started_.load(); }
    std::uint16_t PendingBlocks() const { return pending_; }
    const std::vector<std::uint16_t>& Subscribers() const { return subscribers_; }

    // Request handlers of the application protocol.
    void OnGetMemoriaDefault(std::uint16_t origin, std::uint16_t bloco) override;
    void OnClearMemoria(std::uint16_t origin, std::uint16_t bloco) override;
    void OnReadMemoria(std::uint16_t origin, std::uint16_t bloco) override;
    void OnWriteMemoria(std::uint16_t origin, std::uint16_t bloco, const std::uint16_t* data,
                        std::uint16_t words) override;
    void OnAplicacaoCommand(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                            std::uint16_t words) override;

protected:
    virtual void OnReadMemoriaAnswer(std::uint16_t /*app*/, std::uint16_t /*bloco*/,
                                     const std::uint16_t* /*data*/, std::uint16_t /*words*/,
                                     std::uint16_t /*status*/) {}
    // The application has loaded its blocks: marks it started and tells the sequencer.
    // Overriders call it first.
    virtual void OnStart();
    virtual void OnMemoriaChanged(std::uint16_t /*bloco*/, const std::uint16_t* /*data*/,
                                  std::uint16_t /*words*/) {}
    virtual void OnSubscribedMemoriaChanged(std::uint16_t /*app*/, std::uint16_t /*bloco*/,
                                            const std::uint16_t* /*data*/,
                                            std::uint16_t /*words*/) {}
    // The default contents of a block; false when it has none.
    virtual bool GetMemoriaDefault(std::uint16_t /*bloco*/, std::vector<std::uint16_t>& /*out*/) {
        return false;
    }
    virtual void OnClearMemoriaAnswer(std::uint16_t /*app*/, std::uint16_t /*bloco*/,
                                      std::uint16_t /*status*/) {}
    virtual void OnWriteMemoriaAnswer(std::uint16_t /*app*/, std::uint16_t /*bloco*/,
                                      std::uint16_t /*status*/) {}
    // Relayed answers of the exchange's programming operations.
    virtual void OnAnswer800C(std::uint16_t /*bank*/, std::uint32_t /*address*/,
                              const std::uint16_t* /*data*/, std::uint16_t /*words*/,
                              std::uint16_t /*status*/) {}
    virtual void OnAnswer800D(std::uint16_t /*bank*/, std::uint32_t /*address*/,
                              std::uint16_t /*status*/) {}
    virtual void OnAnswer800E(std::uint16_t /*bank*/, std::uint32_t /*address*/,
                              std::uint16_t /*status*/) {}
    virtual void OnAnswer8011(std::uint16_t /*bank*/, std::uint32_t /*address*/,
                              const std::uint16_t* /*data*/, std::uint16_t /*words*/,
                              std::uint16_t /*status*/) {}
    virtual void OnAnswer8012(std::uint16_t /*a*/, std::uint16_t /*b*/, std::uint16_t /*c*/,
                              std::uint32_t /*d*/, std::uint16_t /*status*/) {}
    virtual void OnAnswer8013(std::uint16_t /*a*/, std::uint16_t /*b*/, std::uint16_t /*status*/) {}
    virtual void OnAnswer8014(std::uint16_t /*a*/, std::uint16_t /*b*/, std::uint16_t /*c*/,
                              std::uint16_t /*e*/, std::uint32_t /*d*/,
                              const std::uint16_t* /*data*/, std::uint16_t /*words*/,
                              std::uint16_t /*status*/) {}
    virtual void OnAnswer8015(std::uint16_t /*a*/, std::uint16_t /*b*/, std::uint16_t /*c*/,
                              std::uint16_t /*e*/, std::uint16_t /*status*/) {}

    BlocoDeMemoria* FindBloco(std::uint16_t bloco);

    std::uint32_t startTimeout_ = 0;
    std::uint32_t startRetry_ = 0;
    std::uint32_t startDelay_ = 0;

private:
    void Start(std::uint16_t how);
    void OnOwnMemoriaLoaded(BlocoDeMemoria& b, std::uint16_t status, const std::uint16_t* data,
                            std::uint16_t words);
    void SetDefault(std::uint16_t bloco);
    void NotifyMemoriaChanged(std::uint16_t bloco, const std::uint16_t* data, std::uint16_t words);
    void OnReadAnswer(std::uint16_t app, std::uint16_t bloco, std::uint16_t status,
                      const std::uint16_t* data, std::uint16_t words);
    void OnRelayedAnswer(std::uint16_t code, const std::uint16_t* data, std::uint16_t words,
                         std::uint16_t origin);
    int SendRequest(std::uint16_t app, std::uint16_t code, std::uint16_t bloco,
                    const std::uint16_t* data, std::uint16_t words);

    std::uint16_t pending_ = 0;
    std::list<BlocoDeMemoria> blocks_;
    std::atomic<bool> started_{false};
    std::vector<std::uint16_t> subscribers_;
};
