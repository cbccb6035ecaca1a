#pragma once

#include <string>

// Whether `given` is the key, compared in a time that does not depend on where they differ.
bool ofWebKeyMatches(const std::string& given, const std::string& key);

// Whether a request's raw query (still percent-encoded; null: none) holds `key=` followed by exactly the key once
// decoded, every byte of it compared.
bool ofWebQueryHoldsKey(const char* query, const std::string& key);

// Whether a WebSocket upgrade with this Origin header (null: none sent) may reach a server reached as `host`
// (the Host header). No Origin is no browser and is allowed; a browser's Origin must be this very server.
bool ofWebOriginAllowed(const char* origin, const char* host);

// Whether a key given on the command line is usable in a URL: 16 to 128 letters, digits, '-', '_' or '.'.
bool ofWebKeyWellFormed(const std::string& key);
