/*
 * Keeps the process-wide agent address in a mutex-guarded string. Set stores kDefault for an empty
 * address, so Get never returns an empty one.
 */
#include "Aplicativos/Interfaces/Snmp/SnmpAgentAddress.h"

#include <mutex>

#include "Drivers/Io/Eth/Udp.h"
#include "Util/BString.h"

namespace {
std::mutex g_lock;
std::string g_address = SnmpAgentAddress::kDefault;
}  // namespace

std::string SnmpAgentAddress::Get() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_address;
}

void SnmpAgentAddress::Set(const std::string& dotted) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_address = dotted.empty() ? kDefault : dotted;
}

void SnmpAgentAddress::Refresh() {
    BString local;
    Udp::GetLocalAddress(local);
    Set(local.c_str());
}
