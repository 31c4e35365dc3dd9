/*
 * Holds the outgoing mail queue and the task that drains it. Enqueue, called from any thread,
 * checks the recipient and copies the mail with its attachment's bytes. It appends the mail under
 * queueMutex_ within the count and byte bounds and posts the semaphore once per mail. OnQuantum
 * pends, sends the head through a fresh SmtpClient, and dequeues it on kSent or kRefused; on
 * kRetry it keeps it and sets retry_, so the next quantum skips the pend. Stop aborts the send
 * under way and releases the semaphore.
 */
#include "Aplicativos/Interfaces/Mail/SmtpServer.h"

#include <algorithm>
#include <cstdio>

#include "Aplicativos/Interfaces/Mail/MailAddress.h"
#include "RTOS/DebugPrint.h"
#include "Util/FileUtil.h"
#include "Util/LogLimiter.h"

namespace {

// The semaphore's top count: one post per queued mail, and at most kMaxQueuedMails mails are
// queued.
constexpr std::uint32_t kMaxSignals = 65535;

std::string Bounded(const char* text, std::size_t maxChars) {
    std::string out = text != nullptr ? text : "";
    if (out.size() > maxChars) out.resize(maxChars);
    return out;
}

}  // namespace

SmtpServer::SmtpServer(const char* host, const char* heloName, const char* sender,
                       const MailTimings& timings)
    : Task("Smtp Server", 0, false, 512, 512),
      heloName_(Bounded(heloName, kMaxSettingChars)),
      sender_(Bounded(sender, kMaxSettingChars)),
      timings_(timings) {
    // Starts at 0, so the task waits until the first Enqueue posts.
    mailAvailable_.Create(0, kMaxSignals);
    // An invalid host does not stop queuing: OnQuantum then counts an attempt and waits
    // smtpRetryMs each time, keeping the head.
    hostValid_ = MailAddress::SplitHostPort(Bounded(host, kMaxSettingChars), SmtpClient::PORT_SMTP,
                                            host_, port_);
    if (!hostValid_) TracerPrintf("<Mail>:servidor SMTP inválido");
}

SmtpServer::~SmtpServer() {
    Stop();
}

int SmtpServer::Stop() {
    {
        std::lock_guard<std::mutex> guard(clientMutex_);
        stopping_ = true;
        if (client_ != nullptr) client_->Abort();
    }
    // Wakes a task blocked in Pend, so Task::Stop need not wait for a mail to be queued.
    mailAvailable_.Release(true);
    return Task::Stop();
}

// Only the file's last kMaxAttachmentBytes are kept: with a 5 MiB file and the 4 MiB bound, the
// first 1 MiB is skipped. A file that cannot be opened gives empty bytes. If the seek to the end
// fails, reading starts at the beginning, still bounded by the loop.
std::string SmtpServer::ReadAttachment(const std::string& path) {
    std::string bytes;
    std::FILE* file = FileUtil::OpenFile(path, "rb");
    if (file == nullptr) return bytes;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        const long skip = size > static_cast<long>(kMaxAttachmentBytes)
                              ? size - static_cast<long>(kMaxAttachmentBytes)
                              : 0;
        std::fseek(file, skip, SEEK_SET);
    }
    char buffer[8192];
    std::size_t n;
    while (bytes.size() < kMaxAttachmentBytes &&
           (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        // The min cuts the last chunk, so the result never passes the bound, even for a file that
        // grew after ftell.
        bytes.append(buffer, std::min(n, kMaxAttachmentBytes - bytes.size()));
    }
    std::fclose(file);
    return bytes;
}

bool SmtpServer::Enqueue(const char* to, const char* subject, const char* body,
                         const char* attachment) {
    auto queued = std::make_unique<QueuedMail>();
    queued->mail.to = to != nullptr ? to : "";
    // The recipient is checked before any file is read, so a bad address costs no read.
    if (!MailAddress::IsSafe(queued->mail.to)) {
        TracerPrintf("<Mail>:destinatário inválido, mensagem descartada");
        return false;
    }
    queued->mail.subject =
        MailAddress::CleanText(subject != nullptr ? subject : "", kMaxSubjectChars);
    queued->mail.body = body != nullptr ? body : "";
    queued->mail.attachment = attachment != nullptr ? attachment : "";
    // Read outside the lock, so file input does not hold up the task or other callers.
    if (!queued->mail.attachment.empty()) {
        queued->attachmentBytes = ReadAttachment(queued->mail.attachment);
    }
    {
        std::lock_guard<std::mutex> guard(queueMutex_);
        // Both the body and the attachment count toward kMaxQueuedBytes. Dequeue subtracts the
        // same sum, so queuedBytes_ stays the total of the mails queued.
        const std::size_t bytes = queued->attachmentBytes.size() + queued->mail.body.size();
        if (queue_.size() >= kMaxQueuedMails || queuedBytes_ + bytes > kMaxQueuedBytes) {
            LimitedLogLine("<Mail> queue full", LogLevel::Warning,
                           "<Mail>:fila de envio cheia, mensagem para %s descartada",
                           queued->mail.to.c_str());
            return false;
        }
        queuedBytes_ += bytes;
        queue_.push_back(std::move(queued));
    }
    // Posted after the unlock, one post per mail in the queue.
    mailAvailable_.Post(1);
    return true;
}

void SmtpServer::Dequeue() {
    std::lock_guard<std::mutex> guard(queueMutex_);
    if (queue_.empty()) return;
    queuedBytes_ -= queue_.front()->attachmentBytes.size() + queue_.front()->mail.body.size();
    queue_.pop_front();
}

std::size_t SmtpServer::Queued() const {
    std::lock_guard<std::mutex> guard(queueMutex_);
    return queue_.size();
}

std::uint32_t SmtpServer::Sent() const {
    std::lock_guard<std::mutex> guard(queueMutex_);
    return sent_;
}

std::uint32_t SmtpServer::Attempts() const {
    std::lock_guard<std::mutex> guard(queueMutex_);
    return attempts_;
}

int SmtpServer::OnQuantum() {
    // On a retry the pend is skipped: the head's post was already taken by the pend that first
    // picked it up.
    if (!retry_ && mailAvailable_.Pend() == 0) return kEnd;
    const QueuedMail* head = nullptr;
    {
        std::lock_guard<std::mutex> guard(queueMutex_);
        if (!queue_.empty()) head = queue_.front().get();
    }
    // With nothing to send, retry_ is cleared and 0 is returned, so the next quantum pends again.
    if (head == nullptr) {
        retry_ = false;
        return 0;
    }
    // With no valid host nothing is sent, but the attempt is counted and the head stays.
    if (!hostValid_) {
        std::lock_guard<std::mutex> guard(queueMutex_);
        ++attempts_;
        retry_ = true;
        return static_cast<int>(timings_.smtpRetryMs);
    }
    // Only this task removes mails, so the head stays while it is being sent.
    auto client = std::make_unique<SmtpClient>(host_.c_str(), port_, heloName_, sender_, timings_);
    {
        std::lock_guard<std::mutex> guard(clientMutex_);
        // Under clientMutex_, Stop either sees client_ and aborts it, or has already set
        // stopping_, so that no send starts.
        if (stopping_) return kEnd;
        client_ = client.get();
    }
    SmtpClient::Result result = SmtpClient::Result::kRetry;
    // A client that fails to Start is treated as kRetry.
    if (client->Start()) result = client->SendMail(head->mail, head->attachmentBytes);
    {
        std::lock_guard<std::mutex> guard(clientMutex_);
        client_ = nullptr;
    }
    // Destroyed only after client_ is cleared, so Stop never aborts a freed client.
    client.reset();
    {
        std::lock_guard<std::mutex> guard(queueMutex_);
        ++attempts_;
    }
    switch (result) {
        case SmtpClient::Result::kSent: {
            std::lock_guard<std::mutex> guard(queueMutex_);
            ++sent_;
            break;
        }
        // A refused mail falls through to Dequeue like a sent one, so it does not hold the queue.
        case SmtpClient::Result::kRefused:
            TracerPrintf("<Mail>:mensagem para %s recusada pelo servidor, descartada",
                         head->mail.to.c_str());
            break;
        case SmtpClient::Result::kRetry:
            retry_ = true;
            return static_cast<int>(timings_.smtpRetryMs);
    }
    retry_ = false;
    // head stays valid until here because only this task removes mails.
    Dequeue();
    return 0;
}
