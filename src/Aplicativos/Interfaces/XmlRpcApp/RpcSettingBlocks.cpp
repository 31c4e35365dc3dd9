/*
 * Builds the parameter blocks from caller values, refusing anything that does not fit, and reads
 * text back out of answered blocks. PutText is the shared packer: each block builder zero-fills
 * its vector to the final size, sets its numeric words, then ORs the text in.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcSettingBlocks.h"

#include "Util/HostText.h"

namespace {

// 50 bytes make 25 words and the 2 zero bytes 1 word, so with the 2 speed words the serial block
// is 28 words.
constexpr std::size_t kComPortBytes = 50;  // then 2 zero bytes

}  // namespace

bool RpcSettingBlocks::IsHostText(const std::string& text) {
    return HostText::IsHost(text, kAddressChars);
}

bool RpcSettingBlocks::HasZeroByte(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

void RpcSettingBlocks::PutText(const std::string& text, std::size_t first,
                               std::vector<std::uint16_t>& block) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<std::uint16_t>(static_cast<unsigned char>(text[i]));
        // OR works only because the block was zero-filled first. For example, "ab" written from
        // word 0 gives 0x6261.
        block[first + i / 2] |= static_cast<std::uint16_t>(i % 2 == 0 ? b : b << 8);
    }
}

bool RpcSettingBlocks::SwitchBlock(int value, std::vector<std::uint16_t>& out) {
    if (!IsSwitch(value)) return false;
    out = {static_cast<std::uint16_t>(value)};
    return true;
}

bool RpcSettingBlocks::PortBlock(int port, std::vector<std::uint16_t>& out) {
    if (!IsPort(port)) return false;
    out = {static_cast<std::uint16_t>(port)};
    return true;
}

bool RpcSettingBlocks::PasswordBlock(const std::string& password, std::vector<std::uint16_t>& out) {
    if (password.size() > kPasswordChars || HasZeroByte(password)) return false;
    // The +2 leaves room for the zero byte. A 15-character password takes 8 words (16 bytes), and
    // a 4-character one takes 3 words with its last 2 bytes zero.
    out.assign((password.size() + 2) / 2, 0);
    PutText(password, 0, out);
    return true;
}

bool RpcSettingBlocks::SerialBlock(const std::string& name, int speed,
                                   std::vector<std::uint16_t>& out) {
    static_assert(2 + (kComPortBytes + 2) / 2 == kLinkWords);
    if (speed <= 0 || name.empty() || name.size() > kComPortChars || HasZeroByte(name))
        return false;
    out.assign(kLinkWords, 0);
    const auto u = static_cast<std::uint32_t>(speed);
    // For example, speed 115200 (0x0001C200) is stored as 0xC200 then 0x0001.
    out[0] = static_cast<std::uint16_t>(u & 0xFFFF);
    out[1] = static_cast<std::uint16_t>(u >> 16);
    PutText(name, 2, out);
    return true;
}

bool RpcSettingBlocks::EthernetBlock(const std::string& address, int port,
                                     std::vector<std::uint16_t>& out) {
    // 27 text words hold 54 bytes, so even a 53-character address keeps one zero byte after it.
    static_assert(1 + (kAddressChars + 1) / 2 == kLinkWords);
    if (!IsPort(port) || !IsHostText(address)) return false;
    out.assign(kLinkWords, 0);
    out[0] = static_cast<std::uint16_t>(port);
    PutText(address, 1, out);
    return true;
}

std::string RpcSettingBlocks::Text(const std::vector<std::uint16_t>& block, std::size_t first,
                                   std::size_t maxChars) {
    std::string text;
    // The limit can stop mid-word: with maxChars 3 and stored "abcd", the result is "abc".
    for (std::size_t i = first; i < block.size() && text.size() < maxChars; ++i) {
        const char low = static_cast<char>(block[i] & 0xFF);
        if (low == '\0') break;
        text.push_back(low);
        if (text.size() >= maxChars) break;
        const char high = static_cast<char>(block[i] >> 8);
        if (high == '\0') break;
        text.push_back(high);
    }
    return text;
}
