/*
 * Looks up headers and variables in a parsed request, and resets a request for reuse. Header
 * lowercases the asked name because the parser stores header names in lower case. Var and FormVar
 * compare names exactly.
 */
#include "Manager/Web/HttpRequest.h"

#include <cctype>

namespace {

std::string Lower(const std::string& s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

const std::string* HttpRequest::Header(const std::string& name) const {
    const std::string key = Lower(name);
    for (const auto& [n, v] : headers) {
        if (n == key) return &v;
    }
    return nullptr;
}

const std::string* HttpRequest::Var(const std::string& name) const {
    for (const auto& [n, v] : vars) {
        if (n == name) return &v;
    }
    return nullptr;
}

const std::string* HttpRequest::FormVar(const std::string& name) const {
    // Starts past the query's variables, so a name given only in the query string is not found
    // here.
    for (std::size_t i = queryVarCount; i < vars.size(); ++i) {
        if (vars[i].first == name) return &vars[i].second;
    }
    return nullptr;
}

void HttpRequest::Clear() {
    method.clear();
    path.clear();
    query.clear();
    // Back to the default, since the parser sets keepAlive again for each request.
    keepAlive = true;
    headers.clear();
    vars.clear();
    queryVarCount = 0;
    body.clear();
    peer.clear();
}
