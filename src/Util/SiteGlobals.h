#pragma once
// Process-wide values of a console that the kernel sets at its construction and every layer
// reads: the site identity and the paths derived from the site directory (which ends in '/').

#include <cstdint>
#include <string>

class SiteGlobals {
public:
    static void Set(std::uint16_t siteId, std::uint16_t rpcPort, const std::string& siteDir);

    static std::uint16_t SiteId();
    static std::uint16_t RpcPort();
    static std::string SiteDirectory();      // "<dir>/"
    static std::string IniPath();            // "<dir>/Orvo.ini"
    static std::string LogDirectory();       // "<dir>/Log/"
    static std::string MailLogDirectory();   // "<dir>/Log/Mail/"
    static std::string ErrorLogDirectory();  // "<dir>/Log/Erro/"
    static std::string MibDirectory();       // "<dir>/Mib/"
    static std::string MibTrapDirectory();   // "<dir>/Mib/Trap/"
};
