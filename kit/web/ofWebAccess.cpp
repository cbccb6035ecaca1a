// Who may reach the web surface: the key and the origin checks.
#include "web/ofWebAccess.h"

#include <cctype>

bool ofWebKeyMatches(const std::string& given, const std::string& key) {
    if (key.empty() || given.size() != key.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < key.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ key[i]);
    return difference == 0;
}

bool ofWebOriginAllowed(const char* origin, const char* host) {
    if (origin == nullptr) return true;
    if (host == nullptr || *host == '\0') return false;
    return std::string(origin) == std::string("http://") + host;
}

bool ofWebKeyWellFormed(const std::string& key) {
    if (key.size() < 16 || key.size() > 128) return false;
    for (const char c : key) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
    }
    return true;
}
