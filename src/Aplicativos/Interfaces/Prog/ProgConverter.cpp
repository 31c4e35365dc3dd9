/*
 * Converts programming frames from a tool into memory requests to the exchange's APP_PABX_PROG,
 * and builds the kind-3 frames that carry the answers back. Convert chooses the request layout
 * from the frame's code. Fixed codes map directly; for any other code the high byte is the bank
 * and the low byte the operation. Every request leaves through SendRequest as PROG_MEM_REQUEST
 * with kExtraWord, sent by sender_. The static answer builders are called by the clients when
 * answers arrive.
 */
#include "Aplicativos/Interfaces/Prog/ProgConverter.h"

#include <algorithm>

#include "MiddleWare/Objeto.h"
#include "MiddleWare/Vocabulario.h"

namespace {

constexpr std::uint16_t kRead = 4;
constexpr std::uint16_t kCode5 = 5;
constexpr std::uint16_t kCode18 = 18;
// Convert compares code & 0xFF with these bases, so 524 (2 × 256 + 12) is a short request for bank
// 2.
constexpr std::uint16_t kShortBase = 12;  // 12 + 256n: short, address and value
constexpr std::uint16_t kWriteBase = 13;  // 13 + 256n: standard with address
constexpr std::uint16_t kClearBase = 14;  // 14 + 256n: short, address w2, value 0
constexpr std::uint16_t kBlockBase = 17;  // 17 + 256n: standard with address
constexpr std::uint16_t kExtended19 = 19;
constexpr std::uint16_t kExtended21 = 21;

// Low and High split a 32-bit address into the two words a request carries, low word first:
// 0x00012345 gives 0x2345, then 0x0001.
std::uint16_t Low(std::uint32_t v) {
    return static_cast<std::uint16_t>(v & 0xFFFF);
}
std::uint16_t High(std::uint32_t v) {
    return static_cast<std::uint16_t>(v >> 16);
}

// Standard layout: the header words, then max(count, 2) data words.
std::vector<std::uint16_t> Standard(std::initializer_list<std::uint16_t> head,
                                    const std::uint16_t* data, std::uint16_t count) {
    // The count word follows the header, then the data, then zeros until at least kMinDataWords
    // words follow the count. The count word keeps the caller's count even when the data is padded
    // or absent.
    std::vector<std::uint16_t> p(head);
    p.push_back(count);
    if (data != nullptr) p.insert(p.end(), data, data + count);
    while (p.size() < head.size() + 1 + ProgConverter::kMinDataWords)
        p.push_back(0);
    return p;
}

std::vector<std::uint16_t> With(std::initializer_list<std::uint16_t> head,
                                const std::uint16_t* data, std::uint16_t words) {
    // The data words are appended after the header, or nothing when data is null; this layout is
    // not padded.
    std::vector<std::uint16_t> f(head);
    if (data != nullptr) f.insert(f.end(), data, data + words);
    return f;
}

}  // namespace

int ProgConverter::SendRequest(std::vector<std::uint16_t>& payload) {
    // Every request goes to APP_PABX_PROG as PROG_MEM_REQUEST with kExtraWord, and SendExtra's
    // result is returned to the caller.
    return sender_.SendExtra(ObjectId::APP_PABX_PROG, OtherCode::PROG_MEM_REQUEST, payload.data(),
                             static_cast<std::uint16_t>(payload.size()), kExtraWord);
}

int ProgConverter::SendDbRequest(std::uint16_t code, std::uint16_t first, std::uint16_t second,
                                 const std::uint16_t* data, std::uint16_t count) {
    // The layout is {first, second, code, count, data...}, padded by Standard; a call with no data
    // sends a count of 0 followed by zeros.
    auto p = Standard({first, second, code}, data, count);
    return SendRequest(p);
}

int ProgConverter::SendDbRequest5(std::uint16_t first, std::uint16_t second,
                                  const std::uint16_t* data, std::uint16_t count) {
    return SendDbRequest(kCode5, first, second, data, count);
}

int ProgConverter::SendDbRequestLong(std::uint16_t code, std::uint32_t address,
                                     const std::uint16_t* data, std::uint16_t count) {
    // Long requests carry the address low word first, then high, in the two words before the code.
    return SendDbRequest(code, Low(address), High(address), data, count);
}

int ProgConverter::SendDbRequestShort(std::uint16_t code, std::uint32_t address,
                                      std::uint16_t value) {
    // The short layout has no count word: {address low, address high, code, value}, always four
    // words.
    std::vector<std::uint16_t> p = {Low(address), High(address), code, value};
    return SendRequest(p);
}

int ProgConverter::SendDbRequestExtended(const ToolFrame& frame) {
    const std::uint16_t code = frame.Code();
    // The count comes from word 7, limited by kSizeReport. The header is {w2, w3, code, count, w4
    // (0 for code 19), 0, w5 and w6 (both 0 unless code 21)}, and code 20 keeps w4.
    const std::uint16_t count = frame.Bounded(7, kExtendedHeaderWords, kSizeReport);
    const bool is19 = code == kExtended19;
    const bool is21 = code == kExtended21;
    std::vector<std::uint16_t> p = {frame.Word(2),
                                    frame.Word(3),
                                    code,
                                    count,
                                    static_cast<std::uint16_t>(is19 ? 0 : frame.Word(4)),
                                    0,
                                    static_cast<std::uint16_t>(is21 ? frame.Word(5) : 0),
                                    static_cast<std::uint16_t>(is21 ? frame.Word(6) : 0)};
    const auto data = frame.WordsFrom(kExtendedHeaderWords, count);
    p.insert(p.end(), data.begin(), data.end());
    // After the data from word kExtendedHeaderWords, zeros are added until the request holds at
    // least kExtendedHeaderWords + kMinDataWords words.
    while (p.size() < kExtendedHeaderWords + kMinDataWords)
        p.push_back(0);
    return SendRequest(p);
}

bool ProgConverter::Convert(const ToolFrame& frame) {
    const std::uint16_t code = frame.Code();
    const std::uint16_t w2 = frame.Word(2);
    const std::uint16_t w3 = frame.Word(3);
    // Words 2 and 3 form the 32-bit address, low word first: w2 0x1000 and w3 0x0002 give
    // 0x00021000. Convert returns true when a request was sent and false for a code it does not
    // recognise.
    const std::uint32_t address = std::uint32_t{w2} | (std::uint32_t{w3} << 16);
    switch (code) {
        // These codes send only the two address words, with no data.
        case Apl::APL_GET_DEFAULT:
        case Apl::APL_CLEAR:
        case kRead:
        case kCode18:
            SendDbRequest(code, w2, w3);
            return true;
        case kCode5: {
            // Code 5 carries its count in word 4 and its data from kHeaderWords on.
            const std::uint16_t count = frame.Bounded(4, kHeaderWords, kSizeReport);
            const auto data = frame.WordsFrom(kHeaderWords, count);
            SendDbRequest5(w2, w3, data.data(), count);
            return true;
        }
        case kExtended19:
        case 20:
        case kExtended21:
            SendDbRequestExtended(frame);
            return true;
        default:
            break;
    }
    // Every other code carries its bank in the high byte, and a bank at or above kBanks is refused
    // before the low byte is examined: 0x030D is a bank-3 write with address.
    const std::uint16_t bank = static_cast<std::uint16_t>(code >> 8);
    if (bank >= kBanks) return false;
    switch (code & 0xFF) {
        case kShortBase:
            // The full code, bank included, goes into the request, and word 4 is the value.
            SendDbRequestShort(code, address, frame.Word(4));
            return true;
        case kWriteBase:
        case kBlockBase: {
            const std::uint16_t count = frame.Bounded(4, kHeaderWords, kSizeReport);
            const auto data = frame.WordsFrom(kHeaderWords, count);
            SendDbRequestLong(code, address, data.data(), count);
            return true;
        }
        case kClearBase:
            // A clear uses only w2 as the address, so the high address word is 0, and the value is
            // 0.
            SendDbRequestShort(code, w2, 0);
            return true;
        default:
            return false;
    }
}

std::vector<std::uint16_t> ProgConverter::ClearAnswer(std::uint16_t app, std::uint16_t block,
                                                      std::uint16_t status) {
    // Clear and write answers carry no data, so their last word is 0. The read answer's count
    // equals the number of words appended.
    return {MSG_APLICACAO, 0x8003, status, app, block, 0};
}

std::vector<std::uint16_t> ProgConverter::ReadAnswer(std::uint16_t app, std::uint16_t block,
                                                     const std::uint16_t* data, std::uint16_t words,
                                                     std::uint16_t status) {
    return With({MSG_APLICACAO, 0x8004, status, app, block, words}, data, words);
}

std::vector<std::uint16_t> ProgConverter::WriteAnswer(std::uint16_t app, std::uint16_t block,
                                                      std::uint16_t status) {
    return {MSG_APLICACAO, 0x8005, status, app, block, 0};
}

std::vector<std::uint16_t> ProgConverter::BankDataAnswer(std::uint16_t code, std::uint16_t bank,
                                                         std::uint32_t address,
                                                         const std::uint16_t* data,
                                                         std::uint16_t words,
                                                         std::uint16_t status) {
    // The bank is folded back into the code at 256 per bank: code 0x8011 with bank 1 gives 0x8111.
    const auto c = static_cast<std::uint16_t>(code + 256 * bank);
    return With({MSG_APLICACAO, c, status, Low(address), High(address), words}, data, words);
}

std::vector<std::uint16_t> ProgConverter::BankAnswer(std::uint16_t code, std::uint16_t bank,
                                                     std::uint32_t address, std::uint16_t status) {
    const auto c = static_cast<std::uint16_t>(code + 256 * bank);
    return {MSG_APLICACAO, c, status, Low(address), High(address), 0};
}

std::vector<std::uint16_t> ProgConverter::Answer8012(std::uint16_t a, std::uint16_t b,
                                                     std::uint16_t c, std::uint32_t d,
                                                     std::uint16_t status) {
    // Only the low byte of c is kept, and d is split low word first, then high.
    return {MSG_APLICACAO, 0x8012, status, a, b, static_cast<std::uint16_t>(c & 0xFF),
            Low(d),        High(d)};
}

std::vector<std::uint16_t> ProgConverter::Answer8013(std::uint16_t a, std::uint16_t b,
                                                     std::uint16_t status) {
    return {MSG_APLICACAO, 0x8013, status, a, b, 0, 0, 0, 0};
}

std::vector<std::uint16_t> ProgConverter::Answer8014(std::uint16_t a, std::uint16_t b,
                                                     std::uint16_t c, std::uint16_t e,
                                                     std::uint32_t d, const std::uint16_t* data,
                                                     std::uint16_t words, std::uint16_t status) {
    // c and e share one word, c in the low byte and e in the high: c 0x12 and e 0x34 give 0x3412.
    const auto ce = static_cast<std::uint16_t>((c & 0xFF) | ((e & 0xFF) << 8));
    return With({MSG_APLICACAO, 0x8014, status, a, b, ce, Low(d), High(d), words}, data, words);
}

std::vector<std::uint16_t> ProgConverter::Answer8015(std::uint16_t a, std::uint16_t b,
                                                     std::uint16_t c, std::uint16_t e,
                                                     std::uint16_t status) {
    // Uses the same packing as 8014, with no address or data: three zero words follow the packed
    // word.
    const auto ce = static_cast<std::uint16_t>((c & 0xFF) | ((e & 0xFF) << 8));
    return {MSG_APLICACAO, 0x8015, status, a, b, ce, 0, 0, 0};
}
