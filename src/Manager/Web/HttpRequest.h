#pragma once
// One HTTP request as the web server hands it to a page: what was asked, its headers (names in
// lower case), its form variables (from the query string, then from a posted form, decoded) and
// the address it came from.

#include <cstddef>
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
    std::size_t queryVarCount = 0;  // vars taken from the query string come first
    std::string body;
    std::string peer;  // the browser's address

    // The first header of that name (any case), or null.
    const std::string* Header(const std::string& name) const;
    // The first variable of exactly that name, or null.
    const std::string* Var(const std::string& name) const;
    // The first variable of that name that came in the posted form (not in the query string,
    // which browsers keep in their history and servers in their logs), or null.
    const std::string* FormVar(const std::string& name) const;
    void Clear();
};
