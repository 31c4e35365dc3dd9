/*
 * Gives an Objeto the memory blocks of one application. AddMemoria registers caller-owned vectors
 * by block number. Start reads each unloaded block from the DataBank store, and each answer, or a
 * default, fills a block until pending_ reaches zero and OnStart reports to Startup. SetMemoria
 * replaces a block's contents and passes them to the OnMemoriaChanged hook and, as APL_CHANGED, to
 * every subscriber. OnAplicacaoCommand parses incoming payloads by code and routes them to the
 * matching handler.
 */
#include "MiddleWare/Aplicacao.h"

#include <algorithm>

#include "Firmware/DataBank.h"
#include "MiddleWare/Startup.h"
#include "MiddleWare/Vocabulario.h"
#include "RTOS/Erro.h"

namespace {

constexpr std::uint16_t kHeaderWords = 4;   // [status or app, app or bloco, bloco or n, n or 0]
// Each payload built here ends with one 0 word after its data, so a payload with n data words has
// n + 5 words.
constexpr std::uint16_t kRequestWords = 5;  // the 4 header words and the unused last word
// Payload sizes travel as uint16, so a payload whose n + 5 words would exceed this is not sent,
// instead of being cut by the cast.
constexpr std::size_t kMaxWords = 0xFFFF;

// Joins two words, low word first: data[at] 0x5678 and data[at + 1] 0x1234 give 0x12345678.
std::uint32_t U32(const std::uint16_t* data, std::uint16_t at) {
    return std::uint32_t{data[at]} | (std::uint32_t{data[at + 1]} << 16);
}

}  // namespace

Aplicacao::Aplicacao(std::uint16_t id, Bridge* host, bool receiveAll)
    : Objeto(id, host, receiveAll) {}

Aplicacao::~Aplicacao() = default;

int Aplicacao::DataBankClear(std::uint16_t replyTo, std::uint16_t app, std::uint16_t bloco) {
    return DataBank::Clear(app, bloco, replyTo);
}

int Aplicacao::DataBankRead(std::uint16_t replyTo, std::uint16_t app, std::uint16_t bloco) {
    return DataBank::Read(app, bloco, replyTo);
}

int Aplicacao::DataBankWrite(std::uint16_t replyTo, std::uint16_t app, std::uint16_t bloco,
                             const std::uint16_t* data, std::uint16_t words) {
    return DataBank::Write(app, bloco, data, words, replyTo);
}

BlocoDeMemoria* Aplicacao::FindBloco(std::uint16_t bloco) {
    auto it = std::find_if(blocks_.begin(), blocks_.end(),
                           [bloco](const BlocoDeMemoria& b) { return b.bloco == bloco; });
    return it != blocks_.end() ? &*it : nullptr;
}

// A repeated bloco only marks the existing block for reloading and keeps its first vector;
// contents is then left untouched. A new block clears contents and keeps its address, so the
// caller's vector must outlive this object.
void Aplicacao::AddMemoria(std::uint16_t bloco, std::vector<std::uint16_t>& contents) {
    if (BlocoDeMemoria* b = FindBloco(bloco)) {
        b->loaded = false;
        return;
    }
    contents.clear();
    blocks_.push_back({bloco, false, &contents});
}

int Aplicacao::ClearStoredMemoria(std::uint16_t bloco, std::uint16_t replyTo) {
    return DataBankClear(replyTo, GetId(), bloco);
}

int Aplicacao::ReadStoredMemoria(std::uint16_t bloco, std::uint16_t replyTo) {
    return DataBankRead(replyTo, GetId(), bloco);
}

int Aplicacao::WriteStoredMemoria(std::uint16_t bloco, const std::uint16_t* data,
                                  std::uint16_t words, std::uint16_t replyTo) {
    return DataBankWrite(replyTo, GetId(), bloco, data, words);
}

// Null data writes an empty block. A bloco that was never added stores nothing, yet the change is
// still reported.
void Aplicacao::SetMemoria(std::uint16_t bloco, const std::uint16_t* data, std::uint16_t words) {
    if (data == nullptr) words = 0;
    if (BlocoDeMemoria* b = FindBloco(bloco)) b->contents->assign(data, data + words);
    NotifyMemoriaChanged(bloco, data, words);
}

void Aplicacao::NotifyMemoriaChanged(std::uint16_t bloco, const std::uint16_t* data,
                                     std::uint16_t words) {
    // The contents may be the block's own member, which a handler may change: send a copy.
    const std::vector<std::uint16_t> copy(data, data + words);
    OnMemoriaChanged(bloco, copy.data(), words);
    // Nothing is sent when there are no subscribers or when the words would not fit, but the hook
    // above has already run. For example, 3 words give the 8-word payload [OK, id, bloco, 3, d0,
    // d1, d2, 0].
    if (subscribers_.empty() || copy.size() + kRequestWords > kMaxWords) return;
    std::vector<std::uint16_t> payload = {Status::STATUS_OK, GetId(), bloco, words};
    payload.insert(payload.end(), copy.begin(), copy.end());
    payload.push_back(0);
    // Looping over a copy keeps the loop valid if subscribers_ changes while a message is being
    // sent.
    const std::vector<std::uint16_t> subscribers = subscribers_;
    for (const std::uint16_t s : subscribers)
        SendAplicacao(s, Apl::APL_CHANGED, payload.data(),
                      static_cast<std::uint16_t>(payload.size()));
}

void Aplicacao::SetDefault(std::uint16_t bloco) {
    std::vector<std::uint16_t> words;
    if (!GetMemoriaDefault(bloco, words) || words.size() > kMaxWords) words.clear();
    SetMemoria(bloco, words.data(), static_cast<std::uint16_t>(words.size()));
}

int Aplicacao::SendRequest(std::uint16_t app, std::uint16_t code, std::uint16_t bloco,
                           const std::uint16_t* data, std::uint16_t words) {
    if (std::size_t{words} + kRequestWords > kMaxWords) return 0;
    // Requests start with the target's id, [app, bloco, n, 0, data..., 0], while answers start
    // with a status.
    std::vector<std::uint16_t> payload = {app, bloco, words, 0};
    if (data != nullptr) payload.insert(payload.end(), data, data + words);
    payload.push_back(0);
    return SendAplicacao(app, code, payload.data(), static_cast<std::uint16_t>(payload.size()));
}

int Aplicacao::RequestMemoriaDefault(std::uint16_t app, std::uint16_t bloco) {
    return SendRequest(app, Apl::APL_GET_DEFAULT, bloco, nullptr, 0);
}

int Aplicacao::RequestClearMemoria(std::uint16_t app, std::uint16_t bloco) {
    return SendRequest(app, Apl::APL_CLEAR, bloco, nullptr, 0);
}

int Aplicacao::RequestReadMemoria(std::uint16_t app, std::uint16_t bloco) {
    return SendRequest(app, Apl::APL_READ, bloco, nullptr, 0);
}

int Aplicacao::RequestWriteMemoria(std::uint16_t app, std::uint16_t bloco,
                                   const std::uint16_t* data, std::uint16_t words) {
    return SendRequest(app, Apl::APL_WRITE, bloco, data, words);
}

int Aplicacao::SubscribeMemoria(std::uint16_t app) {
    // The receiving application's APL_SUBSCRIBE case stores word 1 as the subscriber; the other
    // words only pad the payload to kRequestWords.
    const std::uint16_t payload[] = {0, GetId(), 0, 0, 0};
    return SendAplicacao(app, Apl::APL_SUBSCRIBE, payload, kRequestWords);
}

int Aplicacao::UnsubscribeMemoria(std::uint16_t app) {
    const std::uint16_t payload[] = {0, GetId(), 0, 0, 0};
    return SendAplicacao(app, Apl::APL_UNSUBSCRIBE, payload, kRequestWords);
}

void Aplicacao::RegisterStartup(std::uint32_t timeoutMs, std::uint32_t retryMs,
                                std::uint32_t delayMs) {
    startTimeout_ = timeoutMs;
    startRetry_ = retryMs;
    startDelay_ = delayMs;
    Startup::Register(GetId(), timeoutMs, retryMs, delayMs);
}

void Aplicacao::OnStart() {
    started_ = true;
    Startup::NotifyStarted(GetId());
}

void Aplicacao::Start(std::uint16_t how) {
    if (how != Apl::START_NOW) return;  // the sequencer gave up on this application
    pending_ = 0;
    // pending_ holds the full count before the first read, so an answer that arrives during the
    // loop finds every block already counted. Collecting toLoad first keeps that count fixed while
    // blocks become loaded.
    std::vector<BlocoDeMemoria*> toLoad;
    for (BlocoDeMemoria& b : blocks_) {
        if (!b.loaded) toLoad.push_back(&b);
    }
    pending_ = static_cast<std::uint16_t>(toLoad.size());
    for (BlocoDeMemoria* b : toLoad) {
        // A block the store refuses at once (a key outside every range, or no store) takes its
        // default now instead of waiting for an answer that never comes.
        if (ReadStoredMemoria(b->bloco, GetId()) == 0)
            OnOwnMemoriaLoaded(*b, Status::STATUS_EMPTY, nullptr, 0);
    }
    if (pending_ == 0 && !started_) OnStart();
}

void Aplicacao::OnOwnMemoriaLoaded(BlocoDeMemoria& b, std::uint16_t status,
                                   const std::uint16_t* data, std::uint16_t words) {
    // A late or repeated answer for a loaded block is dropped, so pending_ counts each block only
    // once.
    if (b.loaded) return;
    // STATUS_OK stores the answer. Any status other than OK or ERROR, such as STATUS_EMPTY, gives
    // the default.
    if (status == Status::STATUS_OK) {
        SetMemoria(b.bloco, data, words);
    } else if (status == Status::STATUS_ERROR) {
        // Cleared in the store; its APL_RESET then gives the block its default.
        ClearStoredMemoria(b.bloco, ObjectId::APP_NONE);
    } else {
        SetDefault(b.bloco);
    }
    // A block whose store read failed is still marked loaded and counted, so startup does not wait
    // for the clear.
    b.loaded = true;
    if (pending_ > 0) --pending_;
    if (pending_ == 0 && !started_) OnStart();
}

// Answers a peer's RequestMemoriaDefault, or sends the 5-word [EMPTY, id, bloco, 0, 0] when there
// is no default that fits.
void Aplicacao::OnGetMemoriaDefault(std::uint16_t origin, std::uint16_t bloco) {
    std::vector<std::uint16_t> words;
    std::vector<std::uint16_t> payload;
    if (GetMemoriaDefault(bloco, words) && words.size() + kRequestWords <= kMaxWords) {
        payload = {Status::STATUS_OK, GetId(), bloco, static_cast<std::uint16_t>(words.size())};
        payload.insert(payload.end(), words.begin(), words.end());
        payload.push_back(0);
    } else {
        payload = {Status::STATUS_EMPTY, GetId(), bloco, 0, 0};
    }
    SendAplicacao(origin, Status::AnswerOf(Apl::APL_GET_DEFAULT), payload.data(),
                  static_cast<std::uint16_t>(payload.size()));
}

void Aplicacao::OnClearMemoria(std::uint16_t origin, std::uint16_t bloco) {
    // Passing origin as replyTo makes the store answer the requester directly.
    ClearStoredMemoria(bloco, origin);
}

void Aplicacao::OnReadMemoria(std::uint16_t origin, std::uint16_t bloco) {
    BlocoDeMemoria* b = FindBloco(bloco);
    // An unloaded or unknown block is read from the store, which answers origin. A loaded block is
    // answered from memory, and one too long to send gets no answer.
    if (b == nullptr || !b->loaded) {
        ReadStoredMemoria(bloco, origin);
        return;
    }
    const std::vector<std::uint16_t>& contents = *b->contents;
    if (contents.size() + kRequestWords > kMaxWords) return;
    std::vector<std::uint16_t> payload = {Status::STATUS_OK, GetId(), bloco,
                                          static_cast<std::uint16_t>(contents.size())};
    payload.insert(payload.end(), contents.begin(), contents.end());
    payload.push_back(0);
    SendAplicacao(origin, Status::AnswerOf(Apl::APL_READ), payload.data(),
                  static_cast<std::uint16_t>(payload.size()));
}

void Aplicacao::OnWriteMemoria(std::uint16_t origin, std::uint16_t bloco, const std::uint16_t* data,
                               std::uint16_t words) {
    WriteStoredMemoria(bloco, data, words, origin);
}

void Aplicacao::OnReadAnswer(std::uint16_t app, std::uint16_t bloco, std::uint16_t status,
                             const std::uint16_t* data, std::uint16_t words) {
    // An answer for this application's own unloaded block during startup completes its load. Every
    // other answer about its own blocks goes to the OnReadMemoriaAnswer hook.
    if (app == GetId()) {
        BlocoDeMemoria* b = FindBloco(bloco);
        if (pending_ > 0 && b != nullptr && !b->loaded) {
            OnOwnMemoriaLoaded(*b, status, data, words);
        } else {
            OnReadMemoriaAnswer(app, bloco, data, words, status);
        }
        return;
    }
    // For another application, an empty stored block is not reported; its default is requested
    // instead and reaches the hook later.
    if (status == Status::STATUS_EMPTY) {
        RequestMemoriaDefault(app, bloco);  // its 0x8002 answer comes later
    } else {
        OnReadMemoriaAnswer(app, bloco, data, words, status);
    }
}

void Aplicacao::OnAplicacaoCommand(std::uint16_t origin, std::uint16_t code,
                                   const std::uint16_t* data, std::uint16_t words) {
    const std::uint16_t kind = MSG_APLICACAO;
    switch (code) {
        case Apl::APL_START:
            if (HasWords(words, 1, kind, code, origin)) Start(data[0]);
            return;
        case Apl::APL_RESET:  // [status, app, bloco]
            if (!HasWords(words, 3, kind, code, origin) || data[1] != GetId()) return;
            if (data[0] == Status::STATUS_ERROR) {
                Erro(1, "Erro ao resetar memoria App %d, Bloco %d", data[1], data[2]);
            } else {
                SetDefault(data[2]);
            }
            return;
        case Apl::APL_SET:  // [status, app, bloco, n, data...]
            if (!HasWords(words, kHeaderWords, kind, code, origin) || data[1] != GetId()) return;
            if (data[0] == Status::STATUS_ERROR) {
                Erro(1, "Erro ao setar memoria App %d, Bloco %d", data[1], data[2]);
            } else {
                SetMemoria(data[2], data + kHeaderWords, Clamp(data[3], words, kHeaderWords));
            }
            return;
        case Apl::APL_CHANGED:  // [x, app, bloco, n, data...]
            if (HasWords(words, kHeaderWords, kind, code, origin))
                OnSubscribedMemoriaChanged(data[1], data[2], data + kHeaderWords,
                                           Clamp(data[3], words, kHeaderWords));
            return;
        case Apl::APL_SUBSCRIBE:  // [x, id]
            // Duplicates are kept, so an application subscribed twice gets each change twice, and
            // each UNSUBSCRIBE removes only one entry.
            if (HasWords(words, 2, kind, code, origin)) subscribers_.push_back(data[1]);
            return;
        case Apl::APL_UNSUBSCRIBE: {
            if (!HasWords(words, 2, kind, code, origin)) return;
            auto it = std::find(subscribers_.begin(), subscribers_.end(), data[1]);
            if (it != subscribers_.end()) subscribers_.erase(it);
            if (subscribers_.empty()) subscribers_.shrink_to_fit();
            return;
        }
        case 0x8002:  // [status, app, bloco, n, data...]
            if (HasWords(words, kHeaderWords, kind, code, origin))
                OnReadMemoriaAnswer(data[1], data[2], data + kHeaderWords,
                                    Clamp(data[3], words, kHeaderWords), data[0]);
            return;
        case 0x8003:  // [status, app, bloco]
            if (HasWords(words, 3, kind, code, origin))
                OnClearMemoriaAnswer(data[1], data[2], data[0]);
            return;
        // Read answers pass through OnReadAnswer, so startup loads and the empty blocks of other
        // applications are handled there.
        case 0x8004:
            if (HasWords(words, kHeaderWords, kind, code, origin))
                OnReadAnswer(data[1], data[2], data[0], data + kHeaderWords,
                             Clamp(data[3], words, kHeaderWords));
            return;
        case 0x8005:
            if (HasWords(words, 3, kind, code, origin))
                OnWriteMemoriaAnswer(data[1], data[2], data[0]);
            return;
        // A failed request maps to the matching answer handler with STATUS_ERROR. For example, a
        // failed read of its own block during startup reaches OnOwnMemoriaLoaded, which clears the
        // block in the store.
        case Apl::APL_ERROR: {  // [app, failed code, x, bloco]; shorter ones are ignored
            // Shorter error payloads are dropped without a HasWords check.
            if (words < 4) return;
            const std::uint16_t app = data[0], failed = data[1], bloco = data[3];
            if (failed == Apl::APL_GET_DEFAULT) {
                OnReadMemoriaAnswer(app, bloco, nullptr, 0, Status::STATUS_ERROR);
            } else if (failed == Apl::APL_CLEAR) {
                OnClearMemoriaAnswer(app, bloco, Status::STATUS_ERROR);
            } else if (failed == Apl::APL_READ) {
                OnReadAnswer(app, bloco, Status::STATUS_ERROR, nullptr, 0);
            } else if (failed == Apl::APL_WRITE) {
                OnWriteMemoriaAnswer(app, bloco, Status::STATUS_ERROR);
            }
            return;
        }
        default:
            OnRelayedAnswer(code, data, words, origin);
            return;
    }
}

void Aplicacao::OnRelayedAnswer(std::uint16_t code, const std::uint16_t* d, std::uint16_t words,
                                std::uint16_t origin) {
    const std::uint16_t kind = MSG_APLICACAO;
    switch (code) {
        // Both codes share the same layout and checks and differ only in the handler; the address
        // comes from words 4 and 5.
        case 0x800C:
        case 0x8011:
            // [bank, status, n, x, address low, address high, data...]
            if (!HasWords(words, 6, kind, code, origin)) return;
            if (code == 0x800C) {
                OnAnswer800C(d[0], U32(d, 4), d + 6, Clamp(d[2], words, 6), d[1]);
            } else {
                OnAnswer8011(d[0], U32(d, 4), d + 6, Clamp(d[2], words, 6), d[1]);
            }
            return;
        case 0x800D:
        case 0x800E:
            if (!HasWords(words, 6, kind, code, origin)) return;
            if (code == 0x800D) {
                OnAnswer800D(d[0], U32(d, 4), d[1]);
            } else {
                OnAnswer800E(d[0], U32(d, 4), d[1]);
            }
            return;
        // Here words 2 and 3 form the address, so the arguments are ordered differently from the
        // layout above.
        case 0x8012:
            if (HasWords(words, 6, kind, code, origin))
                OnAnswer8012(d[1], d[5], d[4], U32(d, 2), d[0]);
            return;
        case 0x8013:
            if (HasWords(words, 6, kind, code, origin)) OnAnswer8013(d[1], d[5], d[0]);
            return;
        case 0x8014:
            if (HasWords(words, 8, kind, code, origin))
                OnAnswer8014(d[1], d[5], d[6], d[4], U32(d, 2), d + 8, Clamp(d[7], words, 8), d[0]);
            return;
        case 0x8015:
            if (HasWords(words, 7, kind, code, origin)) OnAnswer8015(d[1], d[5], d[6], d[4], d[0]);
            return;
        default:
            return;  // ignored
    }
}
