/*
 * Keeps the site identity and site directory in one record under a single mutex. Set writes the
 * record; every getter copies it whole under the lock through Read and then appends its fixed
 * suffix to the copied directory, so a path is always built from one consistent directory.
 */
#include "Util/SiteGlobals.h"

#include <mutex>

namespace {

struct Values {
    std::uint16_t siteId = 0;
    std::uint16_t rpcPort = 0;
    std::string dir = "./";
};

std::mutex g_mutex;
Values g_values;

Values Read() {
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_values;
}

}  // namespace

void SiteGlobals::Set(std::uint16_t siteId, std::uint16_t rpcPort, const std::string& siteDir) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_values.siteId = siteId;
    g_values.rpcPort = rpcPort;
    // An empty directory becomes "./", so back() below always has a character to test; for example
    // "/opt/site" is stored as "/opt/site/" and IniPath then gives "/opt/site/Orvo.ini".
    g_values.dir = siteDir.empty() ? std::string("./") : siteDir;
    if (g_values.dir.back() != '/') g_values.dir.push_back('/');
}

std::uint16_t SiteGlobals::SiteId() {
    return Read().siteId;
}
std::uint16_t SiteGlobals::RpcPort() {
    return Read().rpcPort;
}
std::string SiteGlobals::SiteDirectory() {
    return Read().dir;
}
std::string SiteGlobals::IniPath() {
    return Read().dir + "Orvo.ini";
}
std::string SiteGlobals::LogDirectory() {
    return Read().dir + "Log/";
}
std::string SiteGlobals::MailLogDirectory() {
    return Read().dir + "Log/Mail/";
}
std::string SiteGlobals::ErrorLogDirectory() {
    return Read().dir + "Log/Erro/";
}
std::string SiteGlobals::MibDirectory() {
    return Read().dir + "Mib/";
}
std::string SiteGlobals::MibTrapDirectory() {
    return Read().dir + "Mib/Trap/";
}
