#pragma once

// Images of the data folder, decoded once per file and shared.

#include <memory>
#include <string>

class ofTextureLayer;

// An image decoded once per file: images loaded from the same path share one decoded copy and one texture.
// A file that cannot be loaded gives an empty image (one log line per file, once), drawn untextured in its tint.
class ofImage {
public:
    // `path` is relative to the kit's data folder. Returns false when the file could not be loaded.
    bool loadImage(const std::string& path);
    bool isAllocated() const;
    float getWidth() const;
    float getHeight() const;
    // While bound, textured primitives show this image, tinted by the current colour.
    void bind() const;
    void unbind() const;

private:
    std::shared_ptr<const ofTextureLayer> layer_;
};
