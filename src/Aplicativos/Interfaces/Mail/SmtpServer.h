#pragma once
// The task "Smtp Server": the console's outgoing mail queue. Each queued mail is sent by a
// one-shot SMTP delivery (SmtpClient), which ends at its deadline at the latest (MailTimings); a
// mail that cannot be sent now stays at the head of the queue and is tried again every
// smtpRetryMs, and later mails wait behind it. A mail that the server
// refuses for good (a 5xx for its recipient or its message) is dropped with a log line, so that
// it does not hold the queue for ever.
//
// The queue is bounded (kMaxQueuedMails mails, kMaxQueuedBytes bytes of attachments): a mail
// that does not fit is refused. The attachment's content is read when the mail is queued (at most
// its last kMaxAttachmentBytes bytes), so a file that changes later, such as the next reply or
// sample, does not change a mail already queued.
//
// The host may name a port ("host:port"; 25 otherwise).

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "Aplicativos/Interfaces/Mail/Mail.h"
#include "Aplicativos/Interfaces/Mail/SmtpClient.h"
#include "RTOS/Semaforo.h"
#include "RTOS/Task.h"

class SmtpServer : public Task {
public:
    static constexpr std::size_t kMaxSettingChars = 80;
    static constexpr std::size_t kMaxSubjectChars = 200;
    static constexpr std::uint32_t kRetryMs = MailTimings::kSmtpRetryMs;
    static constexpr std::size_t kMaxQueuedMails = 100;
    static constexpr std::size_t kMaxAttachmentBytes = 4u << 20;
    static constexpr std::size_t kMaxQueuedBytes = 32u << 20;

    SmtpServer(const char* host, const char* heloName, const char* sender,
               const MailTimings& timings = {});
    ~SmtpServer() override;

    // Queues a copy of the mail; false (with a log line) when the recipient is not a safe
    // address or the queue is full. The subject is put on one line.
    bool Enqueue(const char* to, const char* subject, const char* body, const char* attachment);
    int OnQuantum() override;
    // Removes the mail at the head of the queue.
    void Dequeue();
    int Stop() override;

    std::size_t Queued() const;
    // Mails sent so far, and deliveries tried so far (sent or not).
    std::uint32_t Sent() const;
    std::uint32_t Attempts() const;

private:
    struct QueuedMail {
        Mail mail;
        std::string attachmentBytes;
    };

    static std::string ReadAttachment(const std::string& path);

    std::string host_;
    std::uint16_t port_ = SmtpClient::PORT_SMTP;
    bool hostValid_ = false;
    std::string heloName_;
    std::string sender_;
    const MailTimings timings_;
    mutable std::mutex queueMutex_;
    std::deque<std::unique_ptr<QueuedMail>> queue_;
    std::size_t queuedBytes_ = 0;
    Semaforo mailAvailable_;
    std::mutex clientMutex_;
    SmtpClient* client_ = nullptr;  // the send under way, owned by OnQuantum
    bool stopping_ = false;
    bool retry_ = false;
    std::uint32_t sent_ = 0;
    std::uint32_t attempts_ = 0;
};
