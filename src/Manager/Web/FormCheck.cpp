#include "Manager/Web/FormCheck.h"

#include <cstdio>
#include <cstring>

#include "Manager/MultiSiteManager.h"

namespace {

// The control characters of ISO-8859-1 above ASCII, where a browser puts characters of another
// charset (the euro sign, typographic quotes).
constexpr unsigned char kFirstC1 = 0x80;
constexpr unsigned char kLastC1 = 0x9F;

bool Refuse(FormCheck::Refusal& why, const char* field, const std::string& text) {
    why.field = field;
    why.text = text;
    return false;
}

std::string Format(const char* format, const char* a, long b = 0, long c = 0) {
    char line[256];
    std::snprintf(line, sizeof line, format, a, b, c);
    return line;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool FormCheck::Number(const char* text, const char* field, const char* label, long min, long max,
                       long& value, Refusal& why) {
    const std::string range = Format("%s: informe um n\xFAmero de %ld a %ld.", label, min, max);
    if (text == nullptr || text[0] == '\0') return Refuse(why, field, range);
    long read = 0;
    std::size_t digits = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (!IsDigit(*p)) return Refuse(why, field, range);
        // Leading zeros do not count towards the length.
        if (digits > 0 || *p != '0') ++digits;
        if (digits > kMaxDigits) return Refuse(why, field, range);
        read = read * 10 + (*p - '0');
    }
    if (read < min || read > max) return Refuse(why, field, range);
    value = read;
    return true;
}

bool FormCheck::Name(const char* text, const char* field, const char* label, std::size_t maxLength,
                     Refusal& why) {
    if (text == nullptr || text[0] == '\0') {
        return Refuse(why, field, Format("%s: informe um nome.", label));
    }
    const std::size_t length = std::strlen(text);
    if (length > maxLength) {
        return Refuse(
            why, field,
            Format("%s: no m\xE1ximo %ld caracteres.", label, static_cast<long>(maxLength)));
    }
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool reference = c == '&' && i + 2 < length && text[i + 1] == '#' &&
                               (IsDigit(text[i + 2]) || text[i + 2] == 'x' || text[i + 2] == 'X');
        if (reference || (c >= kFirstC1 && c <= kLastC1)) {
            return Refuse(why, field,
                          Format("%s: use s\xF3 letras do alfabeto latino (ISO-8859-1); o nome "
                                 "tem um caractere que o sistema n\xE3o guarda.",
                                 label));
        }
        if (c < 0x20 || c == 0x7F) {
            return Refuse(why, field, Format("%s: o nome tem um caractere de controle.", label));
        }
    }
    return true;
}

bool FormCheck::SiteName(const char* text, const char* field, const char* label, Refusal& why) {
    if (!Name(text, field, label, kMaxNameBytes, why)) return false;
    if (!MultiSiteManager::IsValidInstanceName(text)) {
        return Refuse(why, field,
                      Format("%s: o nome n\xE3o pode conter \\ / : \" nem ser . ou ..", label));
    }
    return true;
}

bool FormCheck::SitePortFree(std::uint16_t port, std::uint16_t selfId, const char* field,
                             const char* label, Refusal& why) {
    const MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) return true;
    if (port == manager->GetHttpServerPort()) {
        return Refuse(
            why, field,
            Format("%s: a porta %ld j\xE1 \xE9 a porta web do gerenciador.", label, port));
    }
    if (port == manager->GetXmlRpcPort()) {
        return Refuse(
            why, field,
            Format("%s: a porta %ld j\xE1 \xE9 a porta XML-RPC do gerenciador.", label, port));
    }
    InstanceTable instances;
    manager->GetInstanceTable(instances);
    for (const auto& [id, record] : instances) {
        if (id == selfId || record.rpcPort != port) continue;
        char line[512];
        std::snprintf(line, sizeof line, "%s: a porta %u j\xE1 \xE9 usada pelo site %u \"%s\".",
                      label, static_cast<unsigned>(port), static_cast<unsigned>(id),
                      record.name.c_str());
        return Refuse(why, field, line);
    }
    return true;
}

bool FormCheck::ManagerPortsFree(std::uint16_t rpcPort, std::uint16_t webPort, Refusal& why) {
    if (rpcPort == webPort) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "Porta do console web: a porta %u j\xE1 \xE9 a porta XML-RPC.",
                      static_cast<unsigned>(webPort));
        return Refuse(why, "WebPort", line);
    }
    const MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) return true;
    InstanceTable instances;
    manager->GetInstanceTable(instances);
    for (const auto& [id, record] : instances) {
        const char* field = nullptr;
        const char* label = nullptr;
        if (record.rpcPort == rpcPort) {
            field = "RpcPort";
            label = "Porta XML-RPC";
        } else if (webPort != 0 && record.rpcPort == webPort) {
            field = "WebPort";
            label = "Porta do console web";
        } else {
            continue;
        }
        char line[512];
        std::snprintf(line, sizeof line, "%s: a porta %u j\xE1 \xE9 usada pelo site %u \"%s\".",
                      label, static_cast<unsigned>(record.rpcPort), static_cast<unsigned>(id),
                      record.name.c_str());
        return Refuse(why, field, line);
    }
    return true;
}
