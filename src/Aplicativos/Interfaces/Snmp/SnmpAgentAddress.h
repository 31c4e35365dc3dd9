#pragma once
// The console's own IPv4 address in dotted form, shared by the whole process: the agent address
// of every trap. "127.0.0.1" until the agent learns the address of the host's name.

#include <string>

class SnmpAgentAddress {
public:
    static constexpr const char* kDefault = "127.0.0.1";

    static std::string Get();
    static void Set(const std::string& dotted);
    // Asks the socket layer for the host's address and keeps it.
    static void Refresh();
};
