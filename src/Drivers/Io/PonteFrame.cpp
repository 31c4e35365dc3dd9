/*
 * Encodes and decodes the bridge messages between the console and the exchange: the login words,
 * the FRM_DATA layout at each level, and the tests that decide which messages cross the bridge in
 * each direction. ReadData and BuildData share the byte and word conversions below and use the
 * codec only at level 2. They fill buffers the caller passes in, so a decoded message points into
 * storage the caller still holds.
 */
#include "Drivers/Io/PonteFrame.h"

#include "Drivers/Io/ConverteTipos.h"
#include "MiddleWare/Vocabulario.h"

void PonteFrame::LoginWords(const std::uint16_t* senha, std::size_t words,
                            std::uint16_t (&out)[kLoginWords]) {
    for (auto& w : out)
        w = 0;
    // At most 8 words of the setting are copied, and the rest stay zero. For example, 5 words give
    // out[0..4] as the password, out[5..7] as 0 and out[8] as the trailer 2.
    const std::size_t take = words < kPasswordBytes / 2 ? words : kPasswordBytes / 2;
    for (std::size_t i = 0; i < take && senha != nullptr; ++i)
        out[i] = senha[i];
    out[kLoginWords - 1] = kLoginTrailer;
}

PonteFrame::LoginAnswer PonteFrame::ReadLoginAnswer(const std::uint16_t* words, std::size_t count) {
    LoginAnswer a;
    if (words == nullptr || count == 0) return a;
    a.accepted = words[0] != 0;
    // A one-word answer still counts: its level is 0.
    a.level = count >= 2 ? words[1] : 0;
    return a;
}

void PonteFrame::BytesToWords(const std::uint8_t* bytes, std::size_t n,
                              std::vector<std::uint16_t>& out) {
    out.resize((n + 1) / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::size_t k = 2 * i;
        // With an odd count the last word has no partner byte. For example, n = 3 gives 2 words,
        // and the second is bytes[2] with a zero high byte.
        const std::uint16_t high = k + 1 < n ? bytes[k + 1] : 0;
        out[i] = static_cast<std::uint16_t>(bytes[k] | (high << 8));
    }
}

void PonteFrame::WordsToBytes(const std::uint16_t* words, std::size_t count,
                              std::vector<std::uint8_t>& out) {
    out.resize(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        out[2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
        out[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    }
}

PonteFrame::ReadResult PonteFrame::ReadData(std::uint16_t level, ConverteTipos& codec,
                                            const std::uint16_t* words, std::size_t count,
                                            std::vector<std::uint16_t>& scratch, Data& out) {
    out = Data{};
    const std::uint16_t* w = words;
    // A null frame is read as empty, so it ends as kShort.
    std::size_t n = words == nullptr ? 0 : count;
    if (level == kLevelCompressed) {
        std::vector<std::uint8_t> packed;
        WordsToBytes(w, n, packed);
        if (!codec.Expand(packed.data(), static_cast<std::uint32_t>(packed.size())))
            return ReadResult::kTooLarge;
        const CByte& unpacked = codec.Unpacked();
        BytesToWords(unpacked.Data(), unpacked.Size(), scratch);
        w = scratch.data();
        n = scratch.size();
    }
    const std::uint16_t header = level == 0 ? kHeaderWords : kLevelHeaderWords;
    if (n < header) return ReadResult::kShort;
    // A middleware payload is counted in 16 bits.
    if (n - header > 0xFFFF) return ReadResult::kTooLarge;
    // At levels 1 and 2 the first 4 words are skipped. For example, at level 1 with n = 10, h is w
    // + 4, the data starts at w + 8 and words is 2.
    const std::uint16_t* h = w + (header - kHeaderWords);
    out.kind = h[0];
    out.origin = h[1];
    out.destination = h[2];
    out.code = h[3];
    out.data = w + header;
    out.words = static_cast<std::uint16_t>(n - header);
    out.frame = w;
    // The copy for the tracer is capped at 0xFFFF words. Only a level 1 or 2 frame can go past
    // that, by at most its 8 header words.
    out.frameWords = static_cast<std::uint16_t>(n > 0xFFFF ? 0xFFFF : n);
    return ReadResult::kOk;
}

bool PonteFrame::BuildData(std::uint16_t level, ConverteTipos& codec, std::uint16_t kind,
                           std::uint16_t origin, std::uint16_t destination, std::uint16_t code,
                           const std::uint16_t* data, std::uint16_t words,
                           std::vector<std::uint16_t>& plain, std::vector<std::uint16_t>& out) {
    plain.clear();
    out.clear();
    // The sum is done in 32 bits so a 65535-word payload cannot wrap. The limit leaves at most
    // 32764 data words.
    if (std::uint32_t{words} + kHeaderWords > kMaxWords) return false;
    plain.reserve(words + kHeaderWords);
    plain.push_back(kind);
    plain.push_back(origin);
    plain.push_back(destination);
    plain.push_back(code);
    // A null data pointer sends the header alone, whatever `words` says.
    if (data != nullptr) plain.insert(plain.end(), data, data + words);
    // Levels 0 and 1 send the plain words unchanged.
    if (level != kLevelCompressed) {
        out = plain;
        return true;
    }
    std::vector<std::uint8_t> bytes;
    WordsToBytes(plain.data(), plain.size(), bytes);
    codec.Compress(bytes.data(), static_cast<std::uint32_t>(plain.size()));
    const CByte& packed = codec.Packed();
    BytesToWords(packed.Data(), packed.Size(), out);
    return true;
}

bool PonteFrame::ShouldForward(std::uint16_t kind, std::uint16_t origin,
                               std::uint16_t destination) {
    if (kind == MSG_TIMER || kind == MSG_TRAP || kind == MSG_PING) return false;
    // Only messages from a console id to an exchange id pass.
    return destination < ObjectId::APP_CONSOLE_FIRST && origin >= ObjectId::APP_CONSOLE_FIRST;
}

bool PonteFrame::ShouldPost(std::uint16_t level, std::uint16_t kind, std::uint16_t destination) {
    if (destination >= ObjectId::APP_CONSOLE_FIRST) return true;
    // At levels 1 and 2 only messages for a console id are posted.
    if (level != 0) return false;
    switch (kind) {
        case MSG_BROADCAST:
        case MSG_EXTRA:
        case MSG_TRAP:
        case MSG_PING:
        case MSG_MONITOR:
        case MSG_BILHETAGEM:
            return true;
        default:
            return false;
    }
}
