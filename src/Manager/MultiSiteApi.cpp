#include "Manager/MultiSiteApi.h"

#include <atomic>
#include <cstring>
#include <exception>

#include "Platform/Socket.h"
#include "XmlRpc/XmlRpcClient.h"
#include "XmlRpc/XmlRpcValue.h"

namespace MultiSiteApi {

namespace {

// The manager's own XML-RPC port, which only StopServer reads; it stays 0 until SetLoopbackPort
// stores one, and it is atomic so the store and the read can run on different threads.
std::atomic<std::uint16_t> g_loopbackPort{0};

// RemoveGroup checks against this before its cast to uint8_t, so an id such as 256 cannot wrap to
// group 0.
constexpr int kMaxGroupId = 255;

MultiSiteManager* Manager() {
    return MultiSiteManager::GetInstance();
}

// One call to a console (or to the manager itself) on 127.0.0.1. True when an answer came that
// is not a fault: a fault means the method did not do its work.
bool Call(std::uint16_t port, const char* method, const XmlRpcValue& params, XmlRpcValue& result,
          double timeout, bool* answered = nullptr) {
    // Clearing this first means a thrown exception leaves it false, and GetOrvoStatus reads that
    // as "nobody answered".
    if (answered != nullptr) *answered = false;
    try {
        XmlRpcClient client(platform::Socket::kLoopback, port);
        const bool ok = client.execute(method, params, result, timeout);
        const bool fault = client.isFault();
        client.close();
        // This records only that an answer arrived, fault or not; the return value also needs the
        // answer to be no fault.
        if (answered != nullptr) *answered = ok;
        return ok && !fault;
    } catch (const std::exception&) {
        return false;
    }
}

// A setter's call: the console's own answer must be true.
int CallSetter(std::uint16_t port, const char* method, const XmlRpcValue& params) {
    XmlRpcValue result;
    if (!Call(port, method, params, result, kConsoleTimeoutSeconds)) return 0;
    // Any answer that is not a boolean, or is false, counts as a refusal and gives 0.
    return result.getType() == XmlRpcValue::TypeBoolean && result.asBool() ? 1 : 0;
}

int GetPort(std::uint16_t port, const char* method, std::uint16_t& out) {
    XmlRpcValue none;
    XmlRpcValue result;
    if (!Call(port, method, none, result, kConsoleTimeoutSeconds)) return 0;
    if (result.getType() != XmlRpcValue::TypeInt) return 0;
    out = static_cast<std::uint16_t>(result.asInt());
    return 1;
}

int GetStruct(std::uint16_t port, const char* method, XmlRpcValue& out) {
    XmlRpcValue none;
    XmlRpcValue result;
    if (!Call(port, method, none, result, kConsoleTimeoutSeconds)) return 0;
    if (result.getType() != XmlRpcValue::TypeStruct) return 0;
    // `out` is written only on success, so on any failure it keeps what the caller had there
    // (GetPort does the same).
    out = result;
    return 1;
}

int SetInt(std::uint16_t port, const char* method, int value) {
    XmlRpcValue params;
    // Assigning index 0 turns params into a one-element array, the method's single argument.
    params[0] = value;
    return CallSetter(port, method, params);
}

// A number from a form field, checked whole: false (with `why`, logged as a refusal of
// `operation`) when the text is no number.
bool FormNumber(const char* text, SettingsCheck::Field field, std::int64_t& value,
                SettingsCheck::Result* why, const char* operation) {
    // The whole text must be a number; on failure SiteTable::Refuse fills `why` and logs the
    // refusal under `operation`.
    if (SettingsCheck::NumberFromText(text, value)) return true;
    SiteTable::Refuse(why, SettingsCheck::Refuse(field, "n\xE3o \xE9 um n\xFAmero"), operation);
    return false;
}

// A port from a form: the whole number, 1 to 65535.
bool PortOf(const char* text, std::int64_t& value) {
    // Both the parse and CheckSitePort must accept the text; a failure of either gives false with
    // no reason recorded.
    return SettingsCheck::NumberFromText(text, value) && SettingsCheck::CheckSitePort(value).Ok();
}

bool Refused(const SettingsCheck::Result& check, SettingsCheck::Result* why,
             const char* operation) {
    // Returns true on a failed check, so callers can write `if (Refused(...)) return 0;`.
    if (check.Ok()) return false;
    SiteTable::Refuse(why, check, operation);
    return true;
}

// The site forms: every text checked before the manager checks the site against the others.
// The group of a change may be left empty (group 0).
int CheckedSite(const char* portText, const char* idText, const char* name, const char* groupText,
                SettingsCheck::Mode mode, SettingsCheck::Result* why) {
    std::int64_t port = 0;
    std::int64_t id = 0;
    std::int64_t group = 0;
    const char* operation = mode == SettingsCheck::kAdd ? "AddOrvo" : "ChangeOrvo";
    // The checks run as id, port, name, then group, and the first one that fails stops the chain
    // with its own refusal in `why`.
    if (!FormNumber(idText, SettingsCheck::kSiteId, id, why, operation)) return 0;
    if (Refused(SettingsCheck::CheckSiteId(id), why, operation)) return 0;
    if (!FormNumber(portText, SettingsCheck::kSitePort, port, why, operation)) return 0;
    if (Refused(SettingsCheck::CheckSitePort(port), why, operation)) return 0;
    if (Refused(SettingsCheck::CheckSiteName(name), why, operation)) return 0;
    const bool groupMayBeEmpty = mode == SettingsCheck::kChange;
    // For a change with the text "" the group parse is skipped and group stays 0, while an add
    // always parses the group text.
    if (!(groupMayBeEmpty && groupText != nullptr && groupText[0] == '\0') &&
        !FormNumber(groupText, SettingsCheck::kSiteGroup, group, why, operation)) {
        return 0;
    }
    GroupTable groups;
    // The current groups let CheckSiteGroup test the chosen group against those that exist.
    Manager()->GetGroupTable(groups);
    if (Refused(SettingsCheck::CheckSiteGroup(group, &groups), why, operation)) return 0;
    // The casts come after the range checks, so each value already fits its narrower type.
    const auto id16 = static_cast<std::uint16_t>(id);
    const auto port16 = static_cast<std::uint16_t>(port);
    const auto group8 = static_cast<std::uint8_t>(group);
    return mode == SettingsCheck::kAdd
               ? AddOrvoLocal(id16, port16, name, group8, why)
               : OrvoBasicConfigChangeLocal(id16, port16, name, group8, why);
}

}  // namespace

void SetLoopbackPort(std::uint16_t port) {
    g_loopbackPort.store(port);
}

// ---- local half ----

void GetSerialPorts(BString& out) {
    Manager()->GetSerialPorts(out);
}

void GetOrvoDefaultConfig(std::uint16_t& port, std::uint16_t& id) {
    Manager()->GetOrvoDefaultConfig(port, id);
}

int AddOrvo(const char* portText, const char* idText, const char* name, const char* groupText,
            SettingsCheck::Result* why) {
    return CheckedSite(portText, idText, name, groupText, SettingsCheck::kAdd, why);
}

int AddOrvoLocal(std::uint16_t id, std::uint16_t port, const char* name, std::uint8_t group,
                 SettingsCheck::Result* why) {
    InstanceRecord record;
    record.id = id;
    record.rpcPort = port;
    record.name = name;
    record.groupId = group;
    return Manager()->AddOrvo(record, why) ? 1 : 0;
}

int OrvoBasicConfigChange(const char* portText, const char* idText, const char* name,
                          const char* groupText, SettingsCheck::Result* why) {
    return CheckedSite(portText, idText, name, groupText, SettingsCheck::kChange, why);
}

int OrvoBasicConfigChangeLocal(std::uint16_t id, std::uint16_t port, const char* name,
                               std::uint8_t group, SettingsCheck::Result* why) {
    InstanceRecord record;
    record.id = id;
    record.rpcPort = port;
    record.name = name;
    record.groupId = group;
    return Manager()->ChangeOrvo(record, why) ? 1 : 0;
}

void GetInstanceTable(InstanceTable& out) {
    Manager()->GetInstanceTable(out);
}

void GetStatusTable(StatusTable& out) {
    Manager()->GetStatusTable(out);
}

void GetGroupTable(GroupTable& out) {
    Manager()->GetGroupTable(out);
}

int GetInstanceInfo(std::uint16_t id, std::uint16_t& port, BString& name, std::uint8_t& group) {
    InstanceTable instances;
    Manager()->GetInstanceTable(instances);
    const auto it = instances.find(id);
    // An unknown id gives 0 and leaves every output as it was.
    if (it == instances.end()) return 0;
    port = it->second.rpcPort;
    name = it->second.name;
    group = static_cast<std::uint8_t>(it->second.groupId);
    return 1;
}

void GetGroupName(std::uint8_t id, BString& name) {
    GroupTable groups;
    Manager()->GetGroupTable(groups);
    const auto it = groups.find(id);
    // A group id with no entry gives an empty name rather than a failure.
    name = it != groups.end() ? it->second : BString("");
}

int RemoveOrvo(std::uint16_t id, SettingsCheck::Result* why) {
    return Manager()->RemoveOrvo(id, why);
}

int BeginRemoveOrvo(std::uint16_t id, SettingsCheck::Result* why) {
    return Manager()->BeginRemoveOrvo(id, why);
}

MultiSiteManager::Removal RemovalOf(std::uint16_t id, SettingsCheck::Result* why) {
    return Manager()->RemovalOf(id, why);
}

void StartOrvo(std::uint16_t id) {
    Manager()->StartOrvo(id);
}

int StopSite(std::uint16_t id) {
    return Manager()->StopOrvo(id) ? 1 : 0;
}

bool StartAllOrvos(int group) {
    return Manager()->StartAllOrvos(group);
}

bool StopAllOrvos(int group) {
    return Manager()->StopAllOrvos(group);
}

void GetVersions(BString& manager, BString& console) {
    Manager()->GetVersions(manager, console);
}

int AddGroup(const char* name, SettingsCheck::Result* why) {
    return Manager()->AddGroup(name, why);
}

int RenameGroup(int id, const char* name, SettingsCheck::Result* why) {
    // The range is checked on the int before the uint8_t cast, so a refusal explains an
    // out-of-range id instead of renaming a wrapped one.
    if (Refused(SettingsCheck::CheckRange(SettingsCheck::kSiteGroup, id), why, "RenameGroup")) {
        return 0;
    }
    return Manager()->RenameGroup(static_cast<std::uint8_t>(id), name, why);
}

int RemoveGroup(int id) {
    // An id outside 0 to 255 is answered without asking the manager at all.
    if (id < 0 || id > kMaxGroupId) return MultiSiteManager::kGroupMissing;
    return Manager()->RemoveGroup(static_cast<std::uint8_t>(id));
}

int GetConfig(std::uint16_t& rpcPort, std::uint16_t& webPort, int& autoStart) {
    rpcPort = Manager()->GetXmlRpcPort();
    webPort = Manager()->GetHttpServerPort();
    autoStart = Manager()->GetAutoStart();
    // Always 1, since the three values are read from the manager directly.
    return 1;
}

int SetConfig(const char* rpcPortText, const char* webPortText, int autoStart,
              SettingsCheck::Result* why) {
    std::int64_t rpcPort = 0;
    std::int64_t webPort = 0;
    if (!FormNumber(rpcPortText, SettingsCheck::kManagerRpcPort, rpcPort, why, "SetConfig"))
        return 0;
    if (!FormNumber(webPortText, SettingsCheck::kManagerWebPort, webPort, why, "SetConfig"))
        return 0;
    // The ranges first, on the whole numbers; the manager then checks them against the sites.
    if (Refused(SettingsCheck::CheckManagerPorts(rpcPort, webPort, InstanceTable()), why,
                "SetConfig")) {
        return 0;
    }
    // Any non-zero autoStart is passed on as 1.
    return Manager()->SetConfig(static_cast<std::uint16_t>(rpcPort),
                                static_cast<std::uint16_t>(webPort), autoStart != 0 ? 1 : 0, why)
               ? 1
               : 0;
}

int SetAdminPassword(const char* text, SettingsCheck::Result* why) {
    // A null text is refused without setting `why`.
    if (text == nullptr) return 0;
    return Manager()->SetAdminPassword(text, why) ? 1 : 0;
}

int StopServer() {
    XmlRpcValue none;
    XmlRpcValue result;
    // Uses the port SetLoopbackPort stored, which is 0 if it never ran, and succeeds only on a
    // boolean true answer.
    if (!Call(g_loopbackPort.load(), "StopServer", none, result, kConsoleTimeoutSeconds)) return 0;
    return result.getType() == XmlRpcValue::TypeBoolean && result.asBool() ? 1 : 0;
}

// ---- console half ----

int StopOrvo(std::uint16_t port) {
    XmlRpcValue none;
    XmlRpcValue result;
    // Any answer that is not a fault counts as stopped; unlike the setters, the value of the
    // answer is not looked at.
    return Call(port, "StopOrvo", none, result, kConsoleTimeoutSeconds) ? 1 : 0;
}

int GetOrvoStatus(std::uint16_t port, BString& state, std::int32_t& processId) {
    XmlRpcValue none;
    XmlRpcValue result;
    bool answered = false;
    // Three outcomes: no answer gives state "OFF" with process 0 and returns 1, a fault returns 0
    // and leaves the outputs alone, and an answer is parsed below.
    if (!Call(port, "GetOrvoStatus", none, result, kStatusTimeoutSeconds, &answered)) {
        if (answered) return 0;  // a fault
        state = "OFF";
        processId = 0;
        return 1;
    }
    // Both elements are read before any output is written, so a reply of the wrong shape that
    // throws leaves `state` and `processId` unchanged.
    try {
        const XmlRpcValue& reply = result;
        StatusRecord record;
        // StatusRecord is used here only to turn the numeric state into its name through
        // GetStateName.
        record.state = static_cast<std::uint16_t>(reply[0].asInt());
        const std::int32_t pid = reply[1].asInt();
        state = record.GetStateName();
        processId = pid;
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

int GetEthernetConectionConfig(std::uint16_t port, XmlRpcValue& out) {
    return GetStruct(port, "GetEthernetConectionConfig", out);
}

int GetSerialConectionConfig(std::uint16_t port, XmlRpcValue& out) {
    return GetStruct(port, "GetSerialConectionConfig", out);
}

int GetProgPort(std::uint16_t port, std::uint16_t& out) {
    return GetPort(port, "GetProgPort", out);
}

int GetCstaPort(std::uint16_t port, std::uint16_t& out) {
    return GetPort(port, "GetCstaPort", out);
}

int GetBilPort(std::uint16_t port, std::uint16_t& out) {
    return GetPort(port, "GetBilPort", out);
}

int GetMonitorE1Port(std::uint16_t port, std::uint16_t& out) {
    return GetPort(port, "GetMonitorE1Port", out);
}

int GetManagerPort(std::uint16_t port, std::uint16_t& out) {
    return GetPort(port, "GetManagerPort", out);
}

int GetSystemTesterPort(std::uint16_t port, std::uint16_t& out) {
    return GetPort(port, "GetSystemTesterPort", out);
}

int GetRemoteTracerPort(std::uint16_t port, std::uint16_t& out) {
    return GetPort(port, "GetRemoteTracerPort", out);
}

int SetAppPort(std::uint16_t port, const char* method, const char* portText) {
    // Only these seven method names may be sent, so a null or unknown name such as "SetFooPort"
    // gives 0 without any call.
    static constexpr const char* kMethods[] = {
        "SetProgPort",    "SetCstaPort",         "SetBilPort",         "SetMonitorE1Port",
        "SetManagerPort", "SetSystemTesterPort", "SetRemoteTracerPort"};
    bool known = false;
    for (const char* m : kMethods)
        known = known || (method != nullptr && std::strcmp(m, method) == 0);
    std::int64_t value = 0;
    if (!known || !PortOf(portText, value)) return 0;
    // PortOf has already held the value to a site port, so the cast to int keeps it whole.
    return SetInt(port, method, static_cast<int>(value));
}

int SetEthernetConectionIp(std::uint16_t port, const char* address, const char* portText) {
    std::int64_t value = 0;
    // A null address or a port text that PortOf rejects gives 0 before any call; otherwise the
    // parameters are [address, port].
    if (address == nullptr || !PortOf(portText, value)) return 0;
    XmlRpcValue params;
    params[0] = address;
    params[1] = static_cast<int>(value);
    return CallSetter(port, "SetEthernetConectionIp", params);
}

int SetSerialConectionPort(std::uint16_t port, const char* portName) {
    if (portName == nullptr) return 0;
    XmlRpcValue params;
    params[0] = portName;
    // The second argument is always kSerialSpeed and never comes from the caller.
    params[1] = kSerialSpeed;
    return CallSetter(port, "SetSerialConectionPort", params);
}

int SetEthernetConectionTrace(std::uint16_t port, int value) {
    // The trace and server flags are sent as given, unchecked, and only a boolean true answer
    // gives 1.
    return SetInt(port, "SetEthernetConectionTrace", value);
}

int SetSerialConectionTrace(std::uint16_t port, int value) {
    return SetInt(port, "SetSerialConectionTrace", value);
}

int SetEthernetConectionTraceHdlc(std::uint16_t port, int value) {
    return SetInt(port, "SetEthernetConectionTraceHdlc", value);
}

int SetSerialConectionTraceHdlc(std::uint16_t port, int value) {
    return SetInt(port, "SetSerialConectionTraceHdlc", value);
}

int SetEthernetConectionServerEnabled(std::uint16_t port, int value) {
    return SetInt(port, "SetEthernetConectionServerEnabled", value);
}

int SetSerialConectionServerEnabled(std::uint16_t port, int value) {
    return SetInt(port, "SetSerialConectionServerEnabled", value);
}

}  // namespace MultiSiteApi
