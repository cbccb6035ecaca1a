// Who may reach the web surface: the key and the origin checks.
#include "web/ofWebAccess.h"

#include <glib.h>

#include <cctype>
#include <string_view>

// Decides with plain string checks who may use the surface, keeping no state between calls. The
// query check splits the raw query at '&', decodes the first `key=` value and passes it to the
// byte comparison, so an empty key matches nothing there either. That comparison gathers the
// differences of all bytes before it answers; just a wrong length ends it early.
bool ofWebKeyMatches(const std::string& given, const std::string& key) {
    if (key.empty() || given.size() != key.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < key.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ key[i]);
    return difference == 0;
}

bool ofWebQueryHoldsKey(const char* query, const std::string& key) {
    if (query == nullptr) return false;
    for (std::string_view rest(query); !rest.empty();) {
        const std::size_t end = rest.find('&');
        const std::string_view parameter = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (parameter.substr(0, 4) != "key=") continue;
        const std::string encoded{parameter.substr(4)};
        // Decoded with an explicit size, so a %00 stays part of the comparison. A broken escape
        // such as `%4` gives null and counts as no key.
        GBytes* decoded = g_uri_unescape_bytes(encoded.c_str(), -1, nullptr, nullptr);
        if (decoded == nullptr) return false;
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(decoded, &size));
        const bool matches = ofWebKeyMatches(std::string(data ? data : "", size), key);
        g_bytes_unref(decoded);
        // The first `key=` decides: in `key=a&key=b` the second is never looked at.
        return matches;
    }
    return false;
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
