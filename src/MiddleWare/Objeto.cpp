/*
 * Base behaviour of hosted objects. Each object attaches to a host under its id and exchanges
 * middleware messages through it. An incoming message enters at Deliver, which drops it while the
 * object takes no messages. Error-coded messages go to ReceiveNotice and the rest to Receive, and
 * both end in OnMessage. OnMessage checks each kind's minimum payload length, splits off trailing
 * values and calls the matching handler. The send helpers build payloads, appending extra words
 * where a kind carries them, and pass everything to the host; they answer 0 when there is no host
 * or the payload would not fit a message.
 */
#include "MiddleWare/Objeto.h"

#include <vector>

#include "MiddleWare/Bridge.h"
#include "MiddleWare/Timer.h"
#include "MiddleWare/Vocabulario.h"
#include "RTOS/DebugPrint.h"

namespace {

// The largest word count a message can carry, since the count is a 16-bit field.
constexpr std::uint16_t kMaxWords = 0xFFFF;

// `data` followed by `tail`, or empty when the result would not fit a message.
bool Join(std::vector<std::uint16_t>& out, const std::uint16_t* data, std::uint16_t words,
          std::initializer_list<std::uint16_t> tail) {
    // The sum is taken in size_t so it cannot wrap. Example: 0xFFFE words plus a 2-word tail make
    // 0x10000 and are refused, while 0xFFFE plus 1 fits exactly.
    if (std::size_t{words} + tail.size() > kMaxWords) return false;
    out.reserve(words + tail.size());
    // Null data still yields `words` zero words, so the tail keeps its place at the end.
    if (data != nullptr)
        out.assign(data, data + words);
    else
        out.assign(words, 0);
    out.insert(out.end(), tail);
    return true;
}

}  // namespace

namespace {
// Objects made on this thread within a MadeClosed scope take no message until opened.
thread_local int t_madeClosed = 0;
}  // namespace

// The counter is per thread and nests, so only objects built on this thread while at least one
// scope is alive start closed.
Objeto::MadeClosed::MadeClosed() {
    ++t_madeClosed;
}

Objeto::MadeClosed::~MadeClosed() {
    --t_madeClosed;
}

Objeto::Objeto(std::uint16_t id, Bridge* host, bool receiveAll)
    : id_(id), open_(t_madeClosed == 0) {
    SetHost(host, receiveAll);
}

Objeto::~Objeto() {
    destroyed_ = 1;
    // Swapping the pointer out means only one caller (this destructor or a SetHost(nullptr)) gets
    // the host back and detaches.
    Bridge* host = host_.exchange(nullptr);
    if (host != nullptr) host->Detach(this);
    LogLine(LogLevel::Debug, "Objeto id %d destruido", id_);
}

void Objeto::SetHost(Bridge* host, bool receiveAll) {
    if (host != nullptr) {
        // An object that is already hosted, or one carrying kNoId, is not attached, and the call
        // is silently ignored.
        if (GetHost() != nullptr || id_ == kNoId) return;
        host_.store(host, std::memory_order_release);
        // The host is stored before Attach runs and stays stored whatever Attach answers; that
        // answer is only recorded in attachResult_.
        attachResult_ = static_cast<std::uint32_t>(host->Attach(this, receiveAll, Bridge::kOwnId));
        return;
    }
    Bridge* current = host_.exchange(nullptr);
    // Only this object's own entry goes: an object refused for a duplicate id must not remove
    // the entry of the one that holds the id.
    if (current != nullptr) current->Detach(this);
}

// When the payload is shorter than `need`, the drop is traced with kind, code, origin and both
// counts, and false is answered so the caller skips its handler.
bool Objeto::HasWords(std::uint16_t words, std::uint16_t need, std::uint16_t kind,
                      std::uint16_t code, std::uint16_t origin) const {
    if (words >= need) return true;
    TracerPrintf("Objeto %d: mensagem curta descartada T:%d C:%04X O:%d (%d de %d palavras)", id_,
                 kind, code, origin, words, need);
    return false;
}

void Objeto::Deliver(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
                     std::uint16_t code, const std::uint16_t* data, std::uint16_t words,
                     std::uint16_t backlogState) {
    // Messages that arrive while TakesMessages is false are logged and dropped; nothing keeps them
    // for later.
    if (!TakesMessages()) {
        LogLine(LogLevel::Debug,
                "Objeto id %d ainda em construção: mensagem %d/%d de %d descartada", id_, kind,
                code, origin);
        return;
    }
    // ReceiveNotice gets no backlog state; both paths reach OnMessage here.
    if (code == IoCtrl::IOCTRL_ERROR) {
        ReceiveNotice(kind, origin, destination, code, data, words);
    } else {
        Receive(kind, origin, destination, code, data, words, backlogState);
    }
}

void Objeto::ReceiveNotice(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
                           std::uint16_t code, const std::uint16_t* data, std::uint16_t words) {
    OnMessage(kind, origin, destination, code, data, words);
}

void Objeto::Receive(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
                     std::uint16_t code, const std::uint16_t* data, std::uint16_t words,
                     std::uint16_t /*backlogState*/) {
    OnMessage(kind, origin, destination, code, data, words);
}

void Objeto::OnMessage(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
                       std::uint16_t code, const std::uint16_t* data, std::uint16_t words) {
    // `mine` separates messages addressed to this object from ones it only sees. It is used by the
    // application, extra, ioctrl, ping and CTI cases.
    const bool mine = destination == id_;
    switch (kind) {
        case MSG_BROADCAST:
            OnBroadcast(code, data, words);
            break;
        case MSG_TIMER:
            // Timer codes other than these two are ignored without a trace, and data is indexed
            // only after HasWords has confirmed the length.
            if (code == OtherCode::TIMER_EXPIRED) {
                if (HasWords(words, 1, kind, code, origin)) OnTimer(code, data[0]);
            } else if (code == OtherCode::TIMER_EXPIRED_VALUE) {
                if (HasWords(words, 2, kind, code, origin)) OnTimerValue(code, data[0], data[1]);
            }
            break;
        case MSG_APLICACAO:
            if (mine) {
                OnAplicacao(origin, code, data, words);
            } else {
                OnMonitorAplicacao(origin, destination, code, data, words);
            }
            break;
        case MSG_PARENT:
            // Parent messages from any other origin are dropped without a trace.
            if (origin == parentId_) OnParentMessage(code, data, words);
            break;
        case MSG_EXTRA: {
            if (!HasWords(words, 1, kind, code, origin)) break;
            // The extra value rides as the last word, and handlers get the payload without it.
            // Example: [a, b, c, e] gives extra e and the 3-word payload a, b, c.
            const std::uint16_t extra = data[words - 1];
            if (mine) {
                OnExtra(extra, origin, code, data, words - 1);
            } else {
                OnMonitorExtra(extra, origin, destination, code, data, words - 1);
            }
            break;
        }
        case MSG_IOCTRL:
            // A failure notice from the system notice object is handled whatever its destination,
            // before the addressing check below.
            if (origin == ObjectId::APP_SYS_NOTICE && code == IoCtrl::IOCTRL_ERROR) {
                OnFailureNotice(destination, data, words);
            } else if (mine || destination == ObjectId::APP_BROADCAST) {
                // A request with no words gets a null pointer. In an answer the first word is the
                // status: 1 word gives no data, and 3 words give status data[0] plus the two words
                // at data + 1.
                if (!Status::IsAnswer(code)) {
                    OnIoCtrl(origin, code, words != 0 ? data : nullptr, words);
                } else if (words == 1) {
                    OnIoCtrlAnswer(origin, code & 0x7FFF, data[0], nullptr, 0);
                } else if (words >= 2) {
                    // The payload stays valid for the whole call, so the words after the status
                    // are handed over in place.
                    OnIoCtrlAnswer(origin, code & 0x7FFF, data[0], data + 1, words - 1);
                } else {
                    // An answer with no words at all is only traced; the result of HasWords is not
                    // needed.
                    HasWords(words, 1, kind, code, origin);
                }
            }
            break;
        case MSG_TRAP:
            OnTrap(origin, code, data, words);
            break;
        case MSG_PING:
            if (!mine) break;
            if (code == OtherCode::PING) {
                // Ping requests addressed here are answered directly with an empty PING_ANSWER to
                // the origin, and other ping codes go to OnPing.
                Send(MSG_PING, id_, origin, OtherCode::PING_ANSWER, nullptr, 0);
            } else {
                OnPing(origin, code);
            }
            break;
        case MSG_MONITOR:
            OnMonitor(origin, code, data, words);
            break;
        case MSG_BILHETAGEM:
            OnBilhetagem(origin, code, data, words);
            break;
        case MSG_MANAGER:
            OnManager(origin, code, data, words);
            break;
        case MSG_CTI: {
            if (!HasWords(words, 2, kind, code, origin)) break;
            // The 32-bit value rides in the last two words, low half first, as SendCtiMessage
            // packs it. Example: a payload ending in 0x5678, 0x1234 gives 0x12345678, and the
            // handler gets the words before those two.
            const std::uint32_t value =
                (std::uint32_t{data[words - 1]} << 16) | std::uint32_t{data[words - 2]};
            if (mine) {
                OnCtiMessage(value, origin, code, data, words - 2);
            } else {
                OnMonitorCtiMessage(value, origin, destination, code, data, words - 2);
            }
            break;
        }
        default:
            // Unknown kinds reach OnOtherMessage with the full header.
            OnOtherMessage(kind, origin, destination, code, data, words);
            break;
    }
}

void Objeto::OnFailureNotice(std::uint16_t destination, const std::uint16_t* data,
                             std::uint16_t words) {
    // The failed code is taken from the second word, and the first word is not read. The failure
    // reaches OnIoCtrl under the answer code of the failed code, with STATUS_UNREACHABLE as a
    // one-word payload. It also reaches OnIoCtrlAnswer with that status and no data.
    if (!HasWords(words, 2, MSG_IOCTRL, IoCtrl::IOCTRL_ERROR, ObjectId::APP_SYS_NOTICE)) return;
    const std::uint16_t failed = data[1];
    const std::uint16_t status[] = {Status::STATUS_UNREACHABLE};
    OnIoCtrl(destination, Status::AnswerOf(failed), status, 1);
    OnIoCtrlAnswer(destination, failed & 0x7FFF, Status::STATUS_UNREACHABLE, nullptr, 0);
}

void Objeto::OnAplicacao(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                         std::uint16_t words) {
    // Each memory command needs the second word, which holds the block; shorter payloads are
    // traced and dropped. Codes not listed here go to OnAplicacaoCommand.
    switch (code) {
        case Apl::APL_GET_DEFAULT:
            if (HasWords(words, 2, MSG_APLICACAO, code, origin))
                OnGetMemoriaDefault(origin, data[1]);
            break;
        case Apl::APL_CLEAR:
            if (HasWords(words, 2, MSG_APLICACAO, code, origin)) OnClearMemoria(origin, data[1]);
            break;
        case Apl::APL_READ:
            if (HasWords(words, 2, MSG_APLICACAO, code, origin)) OnReadMemoria(origin, data[1]);
            break;
        // The written data starts at the fifth word, and Clamp derives its length from the third
        // word and the payload length.
        case Apl::APL_WRITE:
            // [app, bloco, words, x, data...]
            if (HasWords(words, 4, MSG_APLICACAO, code, origin))
                OnWriteMemoria(origin, data[1], data + 4, Clamp(data[2], words, 4));
            break;
        default:
            OnAplicacaoCommand(origin, code, data, words);
            break;
    }
}

// Every send helper ends here. Without a host nothing is sent and 0 is answered; otherwise the
// host's answer is passed through.
int Objeto::Send(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
                 std::uint16_t code, const std::uint16_t* data, std::uint16_t words) {
    Bridge* host = GetHost();
    if (host == nullptr) return 0;
    return host->Send(kind, origin, destination, code, data, words);
}

int Objeto::SendIoCtrl(std::uint16_t destination, std::uint16_t code, const std::uint16_t* data,
                       std::uint16_t words) {
    return Send(MSG_IOCTRL, id_, destination, code, data, words);
}

int Objeto::SendIoCtrlValue(std::uint16_t destination, std::uint16_t code, std::uint16_t value) {
    return Send(MSG_IOCTRL, id_, destination, code, &value, 1);
}

int Objeto::SendIoCtrlAnswer(std::uint16_t destination, std::uint16_t code, std::uint16_t status,
                             const std::uint16_t* data, std::uint16_t words) {
    // Nothing is sent toward APP_NONE, and 0 is answered.
    if (destination == ObjectId::APP_NONE) return 0;
    std::vector<std::uint16_t> payload;
    payload.reserve(std::size_t{words} + 1);
    payload.push_back(status);
    // Null data with a nonzero `words` sends the status alone.
    if (data != nullptr) payload.insert(payload.end(), data, data + words);
    // The status plus the data must fit one message. Example: 0xFFFF data words make 0x10000 and
    // are refused with 0.
    if (payload.size() > kMaxWords) return 0;
    return Send(MSG_IOCTRL, id_, destination, Status::AnswerOf(code), payload.data(),
                static_cast<std::uint16_t>(payload.size()));
}

int Objeto::SendTrap(std::uint16_t code, const std::uint16_t* data, std::uint16_t words) {
    // Traps always go from this object to APP_BROADCAST.
    return Send(MSG_TRAP, id_, ObjectId::APP_BROADCAST, code, data, words);
}

int Objeto::SendTrapValue(std::uint16_t code, std::uint16_t value) {
    return Send(MSG_TRAP, id_, ObjectId::APP_BROADCAST, code, &value, 1);
}

int Objeto::SendAplicacao(std::uint16_t destination, std::uint16_t code, const std::uint16_t* data,
                          std::uint16_t words) {
    return Send(MSG_APLICACAO, id_, destination, code, data, words);
}

int Objeto::SendExtra(std::uint16_t destination, std::uint16_t code, const std::uint16_t* data,
                      std::uint16_t words, std::uint16_t extra) {
    return SendExtraFrom(id_, destination, code, data, words, extra);
}

int Objeto::SendExtraFrom(std::uint16_t origin, std::uint16_t destination, std::uint16_t code,
                          const std::uint16_t* data, std::uint16_t words, std::uint16_t extra) {
    std::vector<std::uint16_t> payload;
    // When Join refuses a payload that would pass 0xFFFF words, nothing is sent and 0 is answered.
    if (!Join(payload, data, words, {extra})) return 0;
    return Send(MSG_EXTRA, origin, destination, code, payload.data(),
                static_cast<std::uint16_t>(payload.size()));
}

int Objeto::SendMonitor(std::uint16_t destination, std::uint16_t code, const std::uint16_t* data,
                        std::uint16_t words) {
    return Send(MSG_MONITOR, id_, destination, code, data, words);
}

int Objeto::SendBilhetagem(std::uint16_t destination, std::uint16_t code, const std::uint16_t* data,
                           std::uint16_t words) {
    return Send(MSG_BILHETAGEM, id_, destination, code, data, words);
}

int Objeto::SendManager(std::uint16_t destination, std::uint16_t code, const std::uint16_t* data,
                        std::uint16_t words) {
    return Send(MSG_MANAGER, id_, destination, code, data, words);
}

int Objeto::SendCtiMessage(std::uint16_t destination, std::uint16_t code, const std::uint16_t* data,
                           std::uint16_t words, std::uint32_t value) {
    std::vector<std::uint16_t> payload;
    // Low half first, then high half, so the MSG_CTI case in OnMessage rebuilds the same value.
    if (!Join(
            payload, data, words,
            {static_cast<std::uint16_t>(value & 0xFFFF), static_cast<std::uint16_t>(value >> 16)}))
        return 0;
    return Send(MSG_CTI, id_, destination, code, payload.data(),
                static_cast<std::uint16_t>(payload.size()));
}

// Timers are started under this object's id; restarting and stopping go by the timer id that
// StartTimer answered.
std::uint16_t Objeto::StartTimer(std::uint32_t periodMs, std::uint16_t mode) {
    return Timer::StartTimer(id_, periodMs, mode);
}

int Objeto::RestartTimer(std::uint16_t timerId, std::uint32_t periodMs) {
    return Timer::RestartTimer(timerId, periodMs);
}

int Objeto::StopTimer(std::uint16_t timerId) {
    return Timer::StopTimer(timerId);
}

void Objeto::SetTrapListener(bool on) {
    // Without a host the request is ignored.
    Bridge* host = GetHost();
    if (host != nullptr) host->SetTrapListener(this, on);
}
