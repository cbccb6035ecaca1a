#pragma once

#include <string>

// The key file: $XDG_CONFIG_HOME/lumenograph/web-key, else ~/.config/lumenograph/web-key.
std::string ofWebKeyPath();

// The key kept at `path`, made (32 random hex digits, the file readable by the user alone) when there is none.
// A file that others may read is made private first. False with the reason when it cannot be read or made.
bool ofWebLoadOrCreateKey(const std::string& path, std::string& key, std::string& error);
