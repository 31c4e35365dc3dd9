/*
 * Builds the fixed-size payloads of the call-control requests sent to the exchange, at the byte
 * offsets tabled in the header. Device fields come from DeviceText, so an unset DeviceID leaves
 * the field empty. Absent text is written as null, which also leaves its field empty.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaRequestLayouts.h"

CtiRequest CstaRequestLayouts::Connection(const ConnectionID& c) {
    // 16 words are 32 bytes; the 25-byte device field at byte 4 ends at byte 28.
    CtiRequest r(16);
    r.PutU32(0, c.call);
    r.PutText(4, kDeviceBytes, DeviceText(c.device));
    return r;
}

CtiRequest CstaRequestLayouts::Pair(const ConnectionPair& pair) {
    // 30 words are 60 bytes: two call ids, then two 25-byte devices at bytes 8 and 33, the last
    // ending at byte 57.
    CtiRequest r(30);
    // The second connection comes first, both in the call ids and in the devices.
    r.PutU32(0, pair.second.call);
    r.PutU32(4, pair.first.call);
    r.PutText(8, kDeviceBytes, DeviceText(pair.second.device));
    r.PutText(33, kDeviceBytes, DeviceText(pair.first.device));
    return r;
}

CtiRequest CstaRequestLayouts::ConnectionAndText(const ConnectionID& c, bool textPresent,
                                                 const std::string& text) {
    CtiRequest r(80);
    r.PutU32(0, c.call);
    // The flag tells the exchange whether the 128-byte text at byte 30 (bytes 30-157 of the 160)
    // is meaningful.
    r.PutByte(4, textPresent ? 1 : 0);
    r.PutText(5, kDeviceBytes, DeviceText(c.device));
    r.PutText(30, kTextBytes, textPresent ? text.c_str() : nullptr);
    return r;
}

CtiRequest CstaRequestLayouts::ConnectionDeviceAndText(const ConnectionID& c,
                                                       const char* otherDevice, bool textPresent,
                                                       const std::string& text) {
    CtiRequest r(92);
    r.PutU32(0, c.call);
    r.PutByte(4, textPresent ? 1 : 0);
    r.PutText(5, kDeviceBytes, DeviceText(c.device));
    // otherDevice is raw text rather than a DeviceID, so the caller decides what goes here and may
    // pass null.
    r.PutText(30, kDeviceBytes, otherDevice);
    r.PutText(55, kTextBytes, textPresent ? text.c_str() : nullptr);
    return r;
}

CtiRequest CstaRequestLayouts::MakeCall(bool textPresent, const DeviceID& calling,
                                        const char* called, const std::string& text) {
    CtiRequest r(90);
    // There is no call id, so the flag sits at byte 0 and the calling device follows at byte 1.
    r.PutByte(0, textPresent ? 1 : 0);
    r.PutText(1, kDeviceBytes, DeviceText(calling));
    r.PutText(26, kDeviceBytes, called);
    r.PutText(51, kTextBytes, textPresent ? text.c_str() : nullptr);
    return r;
}

CtiRequest CstaRequestLayouts::GroupPickup(bool textPresent, const char* device,
                                           const std::string& text) {
    CtiRequest r(77);
    r.PutByte(0, textPresent ? 1 : 0);
    r.PutText(1, kDeviceBytes, device);
    r.PutText(26, kTextBytes, textPresent ? text.c_str() : nullptr);
    return r;
}

CtiRequest CstaRequestLayouts::Tones(const ConnectionID& c, const char* characters) {
    // The characters field is 25 bytes, so at most 24 tones are sent.
    CtiRequest r(28);
    r.PutU32(0, c.call);
    r.PutText(4, kDeviceBytes, DeviceText(c.device));
    r.PutText(29, kDeviceBytes, characters);
    return r;
}
