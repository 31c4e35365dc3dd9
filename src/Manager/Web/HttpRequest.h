#pragma once
// One HTTP request as the web server hands it to a page: what was asked, its headers (names in
// lower case) and its form variables (from the query string and a posted form, decoded).

#include <string>
#include <utility>
#include <vector>

struct HttpRequest {
    std::string method;  // "GET", "HEAD" or "POST"
    std::string path;    // decoded, without the leading '/'
    std::string query;   // as it came, without the '?'
    bool keepAlive = true;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::pair<std::string, std::string>> vars;
    std::string body;

    // The first header of that name (any case), or null.
    const std::string* Header(const std::string& name) const;
    // The first variable of exactly that name, or null.
    const std::string* Var(const std::string& name) const;
    void Clear();
};
