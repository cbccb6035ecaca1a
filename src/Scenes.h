#pragma once

// The performer's scenes: sixteen slots of settings, kept in scenes.json in the data folder.

#include "PerformerSettings.h"

#include <array>
#include <optional>
#include <string>

using SceneSlots = std::array<std::optional<PerformerSettings>, 16>;

class Scenes {
public:
    static constexpr int slotCount = 16;
    static constexpr const char* fileName = "scenes.json";
    // The scenes the instrument ships with, read while the performer has saved none; never written.
    static constexpr const char* shippedFileName = "scenes-shipped.json";

    // Reads the file once, or the shipped scenes while there is none: a missing one gives no scenes silently, a
    // broken one no scenes, one line on standard error, and the file is left as it is until a scene is saved. The
    // first save writes scenes.json with every slot, the shipped scenes included.
    void load();
    // Keeps `settings` in `slot` (1..16), for the file's next writing.
    void save(int slot, const PerformerSettings& settings);
    // Writes the file when a scene was saved since it was last written: at most once a frame, however many saves
    // a controller sends, keeping the version it replaces when that stood a minute. False, with the reason in
    // `error`, when it cannot be written; the scenes stay kept, and the next save tries again.
    bool writeSaved(std::string& error);
    // The scene in `slot` (1..16), or null when the slot is empty.
    const PerformerSettings* at(int slot) const;
    bool loaded() const { return loaded_; }

    static bool isSlot(int slot) { return slot >= 1 && slot <= slotCount; }

    SceneSlots slots;

private:
    // Moves an unreadable file out of the way before the first save writes over its name, so nothing is lost.
    void keepBrokenFile();

    bool loaded_ = false;
    bool fileBroken_ = false;
    bool unwritten_ = false;
};
