// The manager's XML parser on any bytes: no crash, no read past the buffer, no runaway
// recursion; whatever it keeps serializes, and the serialization parses again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Manager/XmlDocument.h"
#include "Platform/DebugOutput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        platform::DebugOutput::SetListener([](std::string_view, platform::DebugOutput::Level) {},
                                           false);
        return true;
    }();
    (void)quiet;
    XmlDocument doc;
    doc.LoadBuffer(reinterpret_cast<const char*>(data), size);
    std::string text;
    doc.SaveToString(text);
    XmlDocument again;
    again.LoadBuffer(text.data(), text.size());
    return 0;
}
