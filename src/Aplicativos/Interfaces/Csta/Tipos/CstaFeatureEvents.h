#pragma once
// The feature events, a CHOICE of SEQUENCEs wrapped in [CONTEXT n] constructed (the server
// produces none yet):
//   0, 2, 5, 6  FeatureFlagEvent      device, BOOLEAN
//   1           CallInformationEvent  connection, device, [0] OCTET STRING OPTIONAL,
//                                     [1] OCTET STRING OPTIONAL, [2] text OPTIONAL
//   3           ForwardingEvent       device, ForwardParameter, second device OPTIONAL
//   4           FeaturePairEvent      device, second device, BOOLEAN
//   7           FeatureValueEvent     device, INTEGER

#include <cstdint>
#include <memory>

#include "Aplicativos/Interfaces/Csta/Ber/BER_OctetStringValue.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ForwardParameter.h"
#include "Aplicativos/Interfaces/Csta/Tipos/SubjectDeviceID.h"

struct FeatureFlagEvent {
    SubjectDeviceID device;
    bool flag = false;
};

struct CallInformationEvent {
    ConnectionID connection;
    SubjectDeviceID device;
    BER_OctetStringValue octets0;
    BER_OctetStringValue octets1;
    BER_OctetStringValue text;
};

struct ForwardingEvent {
    SubjectDeviceID device;
    ForwardParameter forwarding;
    SubjectDeviceID second;  // optional
};

struct FeaturePairEvent {
    SubjectDeviceID device;
    SubjectDeviceID second;
    bool flag = false;
};

struct FeatureValueEvent {
    SubjectDeviceID device;
    std::int32_t value = 0;
};

class CstaFeatureEvents {
public:
    static constexpr std::uint32_t kNone = 255;

    FeatureFlagEvent& Flag() { return Get(flag_); }
    CallInformationEvent& CallInformation() { return Get(callInformation_); }
    ForwardingEvent& Forwarding() { return Get(forwarding_); }
    FeaturePairEvent& Pair() { return Get(pair_); }
    FeatureValueEvent& Value() { return Get(value_); }

    std::uint32_t type = kNone;

private:
    template <typename T>
    static T& Get(std::unique_ptr<T>& record) {
        if (!record) record = std::make_unique<T>();
        return *record;
    }
    friend void Encode(BER_Buffer& buffer, const CstaFeatureEvents& value);

    std::unique_ptr<FeatureFlagEvent> flag_;
    std::unique_ptr<CallInformationEvent> callInformation_;
    std::unique_ptr<ForwardingEvent> forwarding_;
    std::unique_ptr<FeaturePairEvent> pair_;
    std::unique_ptr<FeatureValueEvent> value_;
};

// No type throws CstaInternalError "Erro: Não foi definifo o CallType"; a type beyond the table
// writes an empty wrapper.
void Encode(BER_Buffer& buffer, const CstaFeatureEvents& value);
