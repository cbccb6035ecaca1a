#pragma once

#include "gl/ofTextureLayer.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Every image file decoded by the process, by resolved path. A path is decoded at most once: later loads
// share the decoded layer, and a path that failed stays failed without being read again.
class ofImageCache {
public:
    // Layer 0 of the array is white; images take the layers after it, up to the array's guaranteed depth.
    static constexpr int maxLayers = ofTextureLayer::maxLayers;

    // The decoded image at `resolvedPath`, or null (logged once per path) when it cannot be loaded.
    std::shared_ptr<const ofTextureLayer> load(const std::string& resolvedPath);

    // Decoded images in layer order: layers()[i] is layer i + 1.
    const std::vector<std::shared_ptr<const ofTextureLayer>>& layers() const { return layers_; }
    std::size_t decodeCount() const { return decodeCount_; }

private:
    std::shared_ptr<const ofTextureLayer> decode(const std::string& path, std::string& reason);

    std::unordered_map<std::string, std::shared_ptr<const ofTextureLayer>> loaded_;
    std::unordered_set<std::string> failed_;
    std::vector<std::shared_ptr<const ofTextureLayer>> layers_;
    std::size_t decodeCount_ = 0;
};
