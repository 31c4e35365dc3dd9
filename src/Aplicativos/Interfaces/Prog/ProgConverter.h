#pragma once
// Programming frames (kind 3) of the programmer and system tester tools, turned into memory
// requests to the exchange's programming application 118 (PROG_MEM_REQUEST: kind 5, code 78,
// extra word 0xFFFF, from the client's id), and the exchange's answers turned back into frames.
//
// Frame from the tool: {3, code, w2, w3, w4, w5...}. Request layouts (words):
//   standard  [first or address low, second or address high, code, count, data...]; at least
//             two data words (the ones not filled are 0)
//   short     [address low, address high, code, value]
//   extended  [w2, w3, code, count, w4 (0 for 19), 0, w5 and w6 for 21 (0 0 for 19, 20),
//             data...]; at least two data words
//
//   tool code                      request
//   2, 3, 4, 18                    standard {w2, w3, code, 0}
//   5                              standard {w2, w3, 5, count w4, data w5...}
//   12 + 256n                      short {w2 + 65536 w3, code, value w4}
//   13 + 256n, 17 + 256n           standard {w2 + 65536 w3, code, count w4, data w5...}
//   14 + 256n                      short {w2, code, 0}
//   19, 20, 21                     extended {count w7, data w8...}
//   others                         nothing
// (n = 0 to 3: the four memory banks.) Counts are cut to the words the frame carries behind its
// header (5 words, 8 for codes 19 to 21).
//
// Answers (code, handler arguments -> frame):
//   0x8003 (app, block, status)            {3, 0x8003, status, app, block, 0}
//   0x8004 (app, block, data, n, status)   {3, 0x8004, status, app, block, n, data}
//   0x8005 (app, block, status)            {3, 0x8005, status, app, block, 0}
//   0x800C / 0x8011 (bank, address, data, n, status)
//                                          {3, code + 256 bank, status, addr lo, addr hi, n, data}
//   0x800D / 0x800E (bank, address, status)
//                                          {3, code + 256 bank, status, addr lo, addr hi, 0}
//   0x8012 (a, b, c, d, status)            {3, 0x8012, status, a, b, c & 0xFF, d lo, d hi}
//   0x8013 (a, b, status)                  {3, 0x8013, status, a, b, 0, 0, 0, 0}
//   0x8014 (a, b, c, e, d, data, n, status)
//                                          {3, 0x8014, status, a, b, c | e << 8, d lo, d hi, n,
//                                           data}
//   0x8015 (a, b, c, e, status)            {3, 0x8015, status, a, b, c | e << 8, 0, 0, 0}

#include <cstdint>
#include <vector>

#include "Aplicativos/Interfaces/ToolServer/ToolFrame.h"

class Objeto;

class ProgConverter {
public:
    static constexpr std::uint16_t kExtraWord = 0xFFFF;
    static constexpr std::size_t kHeaderWords = 5;
    static constexpr std::size_t kExtendedHeaderWords = 8;
    static constexpr std::size_t kMinDataWords = 2;
    static constexpr std::uint16_t kBanks = 4;
    // The report of a count cut to the frame, for both families.
    static constexpr const char* kSizeReport = "ProgClient::SizeVerifyAndCorrect";

    explicit ProgConverter(Objeto& sender) : sender_(sender) {}

    // Sends the request of a programming frame; false for a code that has none.
    bool Convert(const ToolFrame& frame);

    int SendDbRequest(std::uint16_t code, std::uint16_t first, std::uint16_t second,
                      const std::uint16_t* data = nullptr, std::uint16_t count = 0);
    int SendDbRequest5(std::uint16_t first, std::uint16_t second, const std::uint16_t* data,
                       std::uint16_t count);
    int SendDbRequestLong(std::uint16_t code, std::uint32_t address, const std::uint16_t* data,
                          std::uint16_t count);
    int SendDbRequestShort(std::uint16_t code, std::uint32_t address, std::uint16_t value);
    int SendDbRequestExtended(const ToolFrame& frame);

    // The frames of the answers.
    static std::vector<std::uint16_t> ClearAnswer(std::uint16_t app, std::uint16_t block,
                                                  std::uint16_t status);
    static std::vector<std::uint16_t> ReadAnswer(std::uint16_t app, std::uint16_t block,
                                                 const std::uint16_t* data, std::uint16_t words,
                                                 std::uint16_t status);
    static std::vector<std::uint16_t> WriteAnswer(std::uint16_t app, std::uint16_t block,
                                                  std::uint16_t status);
    static std::vector<std::uint16_t> BankDataAnswer(std::uint16_t code, std::uint16_t bank,
                                                     std::uint32_t address,
                                                     const std::uint16_t* data, std::uint16_t words,
                                                     std::uint16_t status);
    static std::vector<std::uint16_t> BankAnswer(std::uint16_t code, std::uint16_t bank,
                                                 std::uint32_t address, std::uint16_t status);
    static std::vector<std::uint16_t> Answer8012(std::uint16_t a, std::uint16_t b, std::uint16_t c,
                                                 std::uint32_t d, std::uint16_t status);
    static std::vector<std::uint16_t> Answer8013(std::uint16_t a, std::uint16_t b,
                                                 std::uint16_t status);
    static std::vector<std::uint16_t> Answer8014(std::uint16_t a, std::uint16_t b, std::uint16_t c,
                                                 std::uint16_t e, std::uint32_t d,
                                                 const std::uint16_t* data, std::uint16_t words,
                                                 std::uint16_t status);
    static std::vector<std::uint16_t> Answer8015(std::uint16_t a, std::uint16_t b, std::uint16_t c,
                                                 std::uint16_t e, std::uint16_t status);

private:
    int SendRequest(std::vector<std::uint16_t>& payload);

    Objeto& sender_;
};
