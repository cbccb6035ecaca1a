// The scenes' slots and their file.
#include "Scenes.h"

#include "base/ofLog.h"
#include "files/ofFileUtils.h"
#include "files/ofFileVersions.h"
#include "sceneFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

void Scenes::load() {
    loaded_ = true;
    slots = {};
    const bool saved = ofFile::doesFileExist(fileName);
    if (!saved && !ofFile::doesFileExist(shippedFileName)) return;
    // A saved file takes precedence even when it is broken; its failure does not fall back to the
    // shipped scenes.
    const char* const read = saved ? fileName : shippedFileName;
    ofBuffer buffer;
    std::string error;
    if (buffer.readFile(read, error) && scenesFromJson(buffer.getText(), slots, error)) return;
    // Drops whatever a failed parse left in the slots. Only the performer's own file is marked
    // broken, since the shipped one is never written over.
    slots = {};
    fileBroken_ = saved;
    ofLogWarning("scenes") << "cannot read the scenes of " << ofToDataPath(read) << ": " << error
                           << "; no scenes until one is saved";
}

// The caller keeps `slot` within 1..16, as it is not checked here; slot 1 lands at index 0.
void Scenes::save(int slot, const PerformerSettings& settings) {
    slots[slot - 1] = settings;
    unwritten_ = true;
}

bool Scenes::writeSaved(std::string& error) {
    if (!unwritten_) return true;
    // Cleared before the write, so a failed write waits for the next save instead of being
    // repeated on each call.
    unwritten_ = false;
    if (fileBroken_) keepBrokenFile();
    return ofWriteFileKeepingVersions(fileName, scenesToJson(slots), error);
}

// The pointer leads into `slots`, so a later save or load changes what it shows.
const PerformerSettings* Scenes::at(int slot) const {
    if (!isSlot(slot) || !slots[slot - 1]) return nullptr;
    return &*slots[slot - 1];
}

void Scenes::keepBrokenFile() {
    std::string error;
    const std::string kept = ofCreateFreeFile(ofToDataPath("scenes-unreadable.json"), error);
    // The rename takes over the free name just created; if it fails, that name is removed again.
    if (!kept.empty() && std::rename(ofToDataPath(fileName).c_str(), kept.c_str()) == 0) {
        ofLogNotice("scenes") << "the unreadable scenes file is kept as " << kept;
    } else {
        if (!kept.empty()) std::remove(kept.c_str());
        const std::string reason = kept.empty() ? error : std::string(std::strerror(errno));
        ofLogError("scenes") << "cannot keep the unreadable scenes file: " << reason;
    }
    fileBroken_ = false;
}
