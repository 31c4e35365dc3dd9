/*
 * Parses the FRM_CTI_EVENT header, then copies the event data byte by byte through bounds-checked
 * reads.
 */
#include "Aplicativos/Cti/CtiEvent.h"

#include <algorithm>

#include "Aplicativos/Cti/CtiBytes.h"

bool CtiEvent::Read(const std::uint16_t* words, std::uint32_t count, CtiEvent& out) {
    if (words == nullptr || static_cast<std::uint64_t>(count) * 2 < kHeaderBytes) return false;
    out.callId = CtiBytes::U32At(words, count, 0);
    out.device = CtiBytes::U16At(words, count, 4);
    out.eventType = CtiBytes::U16At(words, count, 6);
    out.length = CtiBytes::U16At(words, count, 8);
    // The check above makes count * 2 at least the header size, so this cannot wrap: 8 words leave
    // 6 data bytes.
    const std::uint32_t available = count * 2 - kHeaderBytes;
    const std::uint32_t n = std::min<std::uint32_t>(available, out.length);
    out.data.resize(n);
    for (std::uint32_t i = 0; i < n; ++i)
        out.data[i] = CtiBytes::ByteAt(words, count, kHeaderBytes + i);
    return true;
}
