#pragma once
// What the web pages do: the local half checks the texts that come from forms and calls the
// manager in this process; the console half reads and changes one site's settings by calling
// that site's console over XML-RPC on 127.0.0.1 (a new client per call, 5 s, 1 s for the state
// question). Results are 1 (done) or 0 (refused or failed) unless said otherwise. A number text
// is a text of decimal digits only; the site and settings forms take it whole and refuse a value
// beyond its range (SettingsCheck), and their optional `why` then names the field at fault and
// says why (also when the configuration file could not be written: nothing changed then).

#include <cstdint>

#include "Manager/InstanceRecord.h"
#include "Manager/MultiSiteManager.h"
#include "Manager/SettingsCheck.h"
#include "Manager/StatusRecord.h"
#include "Util/BString.h"

class XmlRpcValue;

namespace MultiSiteApi {

constexpr double kConsoleTimeoutSeconds = 5.0;
constexpr double kStatusTimeoutSeconds = 1.0;
// The serial speed every port change sends.
constexpr int kSerialSpeed = 57600;

// The manager's own XML-RPC port, for StopServer (set by the web server when it starts).
void SetLoopbackPort(std::uint16_t port);

// ---- local half ----
void GetSerialPorts(BString& out);
void GetOrvoDefaultConfig(std::uint16_t& port, std::uint16_t& id);
int AddOrvo(const char* portText, const char* idText, const char* name, const char* groupText,
            SettingsCheck::Result* why = nullptr);
int AddOrvoLocal(std::uint16_t id, std::uint16_t port, const char* name, std::uint8_t group,
                 SettingsCheck::Result* why = nullptr);
// As AddOrvo for an existing site; an empty group text files it under group 0.
int OrvoBasicConfigChange(const char* portText, const char* idText, const char* name,
                          const char* groupText, SettingsCheck::Result* why = nullptr);
int OrvoBasicConfigChangeLocal(std::uint16_t id, std::uint16_t port, const char* name,
                               std::uint8_t group, SettingsCheck::Result* why = nullptr);
void GetInstanceTable(InstanceTable& out);
void GetStatusTable(StatusTable& out);
void GetGroupTable(GroupTable& out);
int GetInstanceInfo(std::uint16_t id, std::uint16_t& port, BString& name, std::uint8_t& group);
void GetGroupName(std::uint8_t id, BString& name);
// Stops the site's console first when it runs; 0 when refused (the last site, an unknown id, a
// console that did not stop in time).
int RemoveOrvo(std::uint16_t id, SettingsCheck::Result* why = nullptr);
// The same on a worker, so that the page does not hold the web thread while a console stops:
// 1 begun (RemovalOf then follows it), 0 refused at once.
int BeginRemoveOrvo(std::uint16_t id, SettingsCheck::Result* why = nullptr);
MultiSiteManager::Removal RemovalOf(std::uint16_t id, SettingsCheck::Result* why = nullptr);
void StartOrvo(std::uint16_t id);
// Asks the site's console to stop, as the manager's StopOrvo: once it has ended the site is OFF.
int StopSite(std::uint16_t id);
// False (with a line) while the previous request of its kind still runs.
bool StartAllOrvos(int group);
bool StopAllOrvos(int group);
void GetVersions(BString& manager, BString& console);
// Groups: 1 done, 0 refused, with the refusal in `why` (a name not valid or already a group's,
// 20 groups already, no such group, a file that could not be written).
int AddGroup(const char* name, SettingsCheck::Result* why = nullptr);
int RenameGroup(int id, const char* name, SettingsCheck::Result* why = nullptr);
int RemoveGroup(int id);
int GetConfig(std::uint16_t& rpcPort, std::uint16_t& webPort, int& autoStart);
int SetConfig(const char* rpcPortText, const char* webPortText, int autoStart,
              SettingsCheck::Result* why = nullptr);
// Null (no such form variable) changes nothing; a password the manager refuses gives 0 with `why`.
int SetAdminPassword(const char* text, SettingsCheck::Result* why = nullptr);
int StopServer();

// ---- console half (the console's XML-RPC port first) ----
int StopOrvo(std::uint16_t port);
// state: "OFF", "HALF" or "ON". Nobody answering reads "OFF" and 0 (result 1); a malformed
// answer gives 0.
int GetOrvoStatus(std::uint16_t port, BString& state, std::int32_t& processId);
int GetEthernetConectionConfig(std::uint16_t port, XmlRpcValue& out);
int GetSerialConectionConfig(std::uint16_t port, XmlRpcValue& out);
int GetProgPort(std::uint16_t port, std::uint16_t& out);
int GetCstaPort(std::uint16_t port, std::uint16_t& out);
int GetBilPort(std::uint16_t port, std::uint16_t& out);
int GetMonitorE1Port(std::uint16_t port, std::uint16_t& out);
int GetManagerPort(std::uint16_t port, std::uint16_t& out);
int GetSystemTesterPort(std::uint16_t port, std::uint16_t& out);
int GetRemoteTracerPort(std::uint16_t port, std::uint16_t& out);
// method: one of SetProgPort, SetCstaPort, SetBilPort, SetMonitorE1Port, SetManagerPort,
// SetSystemTesterPort, SetRemoteTracerPort.
int SetAppPort(std::uint16_t port, const char* method, const char* portText);
int SetEthernetConectionIp(std::uint16_t port, const char* address, const char* portText);
int SetSerialConectionPort(std::uint16_t port, const char* portName);
int SetEthernetConectionTrace(std::uint16_t port, int value);
int SetSerialConectionTrace(std::uint16_t port, int value);
int SetEthernetConectionTraceHdlc(std::uint16_t port, int value);
int SetSerialConectionTraceHdlc(std::uint16_t port, int value);
int SetEthernetConectionServerEnabled(std::uint16_t port, int value);
int SetSerialConectionServerEnabled(std::uint16_t port, int value);

}  // namespace MultiSiteApi
