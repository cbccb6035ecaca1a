#pragma once

// scenes.json: the scenes as JSON text, each scene's controls under their addresses.

#include "Scenes.h"

#include <string>

// The slots as the file's text.
std::string scenesToJson(const SceneSlots& slots);
// Reads the file's text into `slots`. On a fault returns false, leaves `slots` empty and says what is wrong in
// `error` (where in the text, which slot, which control).
bool scenesFromJson(const std::string& text, SceneSlots& slots, std::string& error);
