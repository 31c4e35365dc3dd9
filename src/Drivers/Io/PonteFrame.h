#pragma once
// The bridge messages between the console and the exchange's bridge. Each one is a 16-bit code
// and its 16-bit words, carried whole by the link (HDLC-like or byte-stuffed framing).
//
//   code  name                direction  payload
//   1     FRM_LOGIN           to PABX    password as 16 bytes (zero-padded, not terminated when
//                                        16 long), then the word 2: 9 words
//   1     FRM_LOGIN           from PABX  [accepted (0 = refused), level (0 when absent)]
//   2     FRM_CONNECT         to PABX    [flags]; FRM_FLAG_TRACE: the exchange sends its trace
//   3     FRM_DATA            both       one middleware message, below
//   4     FRM_RECONNECT       from PABX  none: the login was lost
//   5     FRM_APP_REGISTER    to PABX    ids the exchange shall route to the console
//   6     FRM_APP_UNREGISTER  to PABX    ids it shall stop routing
//
// FRM_DATA:
//   to PABX, every level     [kind, origin, destination, code, data...]
//   from PABX, level 0       [kind, origin, destination, code, data...]
//   from PABX, levels 1, 2   [4 words the console does not read, kind, origin, destination,
//                             code, data...]
//   level 2: the words of either direction travel compressed (ConverteTipos); the packed bytes
//   are sent as (length + 1) / 2 words and the expanded bytes read as (length + 1) / 2 words.

#include <cstddef>
#include <cstdint>
#include <vector>

class ConverteTipos;

class PonteFrame {
public:
    static constexpr std::uint16_t FRM_LOGIN = 1;
    static constexpr std::uint16_t FRM_CONNECT = 2;
    static constexpr std::uint16_t FRM_DATA = 3;
    static constexpr std::uint16_t FRM_RECONNECT = 4;
    static constexpr std::uint16_t FRM_APP_REGISTER = 5;
    static constexpr std::uint16_t FRM_APP_UNREGISTER = 6;
    static constexpr std::uint16_t FRM_FLAG_TRACE = 0x0004;

    static constexpr std::size_t kPasswordBytes = 16;
    static constexpr std::uint16_t kLoginWords = 9;
    static constexpr std::uint16_t kLoginTrailer = 2;
    static constexpr std::uint16_t kHeaderWords = 4;       // kind, origin, destination, code
    static constexpr std::uint16_t kLevelHeaderWords = 8;  // from the PABX at levels 1 and 2
    static constexpr std::uint16_t kLevelCompressed = 2;
    // Largest outgoing message: kind, origin, destination, code and data.
    static constexpr std::uint32_t kMaxWords = 32768;

    struct LoginAnswer {
        bool accepted = false;
        std::uint16_t level = 0;
    };

    // One message of the exchange. `data` points into the frame or into the scratch buffer
    // handed to ReadData, and stays valid while both do.
    struct Data {
        std::uint16_t kind = 0;
        std::uint16_t origin = 0;
        std::uint16_t destination = 0;
        std::uint16_t code = 0;
        const std::uint16_t* data = nullptr;
        std::uint16_t words = 0;
        // The FRM_DATA words as they arrived after any expansion (for the remote tracer).
        const std::uint16_t* frame = nullptr;
        std::uint16_t frameWords = 0;
    };

    enum class ReadResult {
        kOk,
        kShort,     // fewer words than the level's header
        kTooLarge,  // the level-2 expansion passes the message limit
    };

    // FRM_LOGIN for the password setting (its words as stored: the text, low byte first).
    static void LoginWords(const std::uint16_t* senha, std::size_t words,
                           std::uint16_t (&out)[kLoginWords]);
    // An answer with no words is a refusal.
    static LoginAnswer ReadLoginAnswer(const std::uint16_t* words, std::size_t count);

    // FRM_DATA from the exchange at `level`; `scratch` holds the expansion at level 2.
    static ReadResult ReadData(std::uint16_t level, ConverteTipos& codec,
                               const std::uint16_t* words, std::size_t count,
                               std::vector<std::uint16_t>& scratch, Data& out);
    // The FRM_DATA words of a message to the exchange at `level`, into `out`. False (and `out`
    // empty) when the message passes kMaxWords.
    static bool BuildData(std::uint16_t level, ConverteTipos& codec, std::uint16_t kind,
                          std::uint16_t origin, std::uint16_t destination, std::uint16_t code,
                          const std::uint16_t* data, std::uint16_t words,
                          std::vector<std::uint16_t>& plain, std::vector<std::uint16_t>& out);

    // Whether the link client sends a message of the pool to the exchange: its kind is not a
    // timer, trap or ping, it goes to an exchange id (or is a broadcast) and comes from a
    // console id.
    static bool ShouldForward(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination);
    // Whether a message of the exchange is posted into the pool at `level`: always for a
    // console destination; at level 0 also for the broadcast-like kinds (broadcast, extra,
    // trap, ping, monitor, billing) whatever the destination.
    static bool ShouldPost(std::uint16_t level, std::uint16_t kind, std::uint16_t destination);

    // Bytes (low byte first) as words; an odd last byte makes a last word with a zero high
    // byte.
    static void BytesToWords(const std::uint8_t* bytes, std::size_t n,
                             std::vector<std::uint16_t>& out);
    static void WordsToBytes(const std::uint16_t* words, std::size_t count,
                             std::vector<std::uint8_t>& out);
};
