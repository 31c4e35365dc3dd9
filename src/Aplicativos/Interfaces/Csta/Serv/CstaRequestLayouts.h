#pragma once
// The payloads of the call-control requests to the exchange's CTI application (byte offsets;
// numbers little-endian; text fields hold at most size - 1 characters and are zero-filled):
//
//   layout                        words  bytes
//   connection                    16     0-3 call; 4-28 device[25]
//   connection pair               30     0-3 second call; 4-7 first call; 8-32 second device[25];
//                                        33-57 first device[25]
//   connection and text           80     0-3 call; 4 text present; 5-29 device[25]; 30-157 text
//   connection, device and text   92     0-3 call; 4 text present; 5-29 device[25];
//                                        30-54 other device[25]; 55-182 text[128]
//   make call                     90     0 text present; 1-25 calling[25]; 26-50 called[25];
//                                        51-178 text[128]
//   group pickup                  77     0 text present; 1-25 device[25]; 26-153 text[128]
//   tones                         28     0-3 call; 4-28 device[25]; 29-53 characters[25]
//
// A connection's call is its call identifier (0x0000FFFF when it carries none) and its device
// the text of its DeviceID, written only when that is set. A connection a pair does not give is
// sent as call 0x0000FFFF and an empty device.

#include <string>

#include "Aplicativos/Cti/CtiRequest.h"
#include "Aplicativos/Interfaces/Csta/Ber/DeviceID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionPair.h"

class CstaRequestLayouts {
public:
    static constexpr std::uint32_t kDeviceBytes = 25;
    static constexpr std::uint32_t kTextBytes = 128;

    static CtiRequest Connection(const ConnectionID& connection);
    static CtiRequest Pair(const ConnectionPair& pair);
    static CtiRequest ConnectionAndText(const ConnectionID& connection, bool textPresent,
                                        const std::string& text);
    static CtiRequest ConnectionDeviceAndText(const ConnectionID& connection,
                                              const char* otherDevice, bool textPresent,
                                              const std::string& text);
    static CtiRequest MakeCall(bool textPresent, const DeviceID& calling, const char* called,
                               const std::string& text);
    static CtiRequest GroupPickup(bool textPresent, const char* device, const std::string& text);
    static CtiRequest Tones(const ConnectionID& connection, const char* characters);

    // The device text of a DeviceID, or null when it is not set.
    static const char* DeviceText(const DeviceID& device) {
        return device.IsSet() ? device.Text() : nullptr;
    }
};
