#pragma once

#include <cstdint>
#include <vector>

// One decoded image, rescaled to the common layer size of the image array and kept for the process's
// lifetime, so a new GL context or a grown array can upload it again without touching the file.
class ofTextureLayer {
public:
    static constexpr int size = 256;
    // Layers the image array can hold, the white layer 0 included.
    static constexpr int maxLayers = 256;

    ofTextureLayer(int layer, float width, float height, std::vector<std::uint8_t> rgba)
        : layer_(layer), width_(width), height_(height), rgba_(std::move(rgba)) {}

    int layer() const { return layer_; }
    // Size of the image as decoded, before rescaling: texture coordinates are given in these pixels.
    float width() const { return width_; }
    float height() const { return height_; }
    // size x size RGBA pixels, top row first.
    const std::vector<std::uint8_t>& rgba() const { return rgba_; }

private:
    int layer_;
    float width_, height_;
    std::vector<std::uint8_t> rgba_;
};
