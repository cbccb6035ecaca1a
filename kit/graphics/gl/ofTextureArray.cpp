// The renderer's one texture: a 2-D array of the decoded images, grown as images arrive.
#include "gl/ofTextureArray.h"

#include <epoxy/gl.h>


#include <algorithm>

namespace {
// Keeps the image array in step with a list of layers that grows at its end. Each sync binds the
// texture, makes a larger one when the list no longer fits, uploads what is missing and rebuilds
// the mipmaps. The depth starts at 8 or more and at least doubles up to the limit, so
// reallocations stay rare.
constexpr int minimumDepth = 8;

void uploadLayer(int layer, const std::uint8_t* rgba) {
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, layer, ofTextureLayer::size, ofTextureLayer::size, 1, GL_RGBA,
                    GL_UNSIGNED_BYTE, rgba);
}
}  // namespace

ofTextureArray::ofTextureArray() {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D_ARRAY, texture_);
    // Ball squares are far smaller than a layer: mipmaps keep them from shimmering.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

ofTextureArray::~ofTextureArray() { glDeleteTextures(1, &texture_); }

void ofTextureArray::allocate(int depth) {
    depth_ = depth;
    // New storage drops the old contents, so sync has to upload the whole list again.
    uploaded_ = 0;
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, ofTextureLayer::size, ofTextureLayer::size, depth_, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    const std::vector<std::uint8_t> white(static_cast<std::size_t>(ofTextureLayer::size) * ofTextureLayer::size * 4,
                                          255);
    uploadLayer(0, white.data());
}

void ofTextureArray::sync(const std::vector<std::shared_ptr<const ofTextureLayer>>& layers) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, texture_);
    // One more than the images, for the white layer: 8 images need 9 layers, so a depth of 8 grows
    // to 16.
    const int needed = static_cast<int>(layers.size()) + 1;
    const bool grow = needed > depth_;
    if (grow) allocate(std::min(std::max({needed, 2 * depth_, minimumDepth}), ofTextureLayer::maxLayers));
    // A grow goes on even with no images, because the new white layer still needs its mipmaps.
    if (!grow && uploaded_ == layers.size()) return;
    for (std::size_t i = uploaded_; i < layers.size(); ++i) uploadLayer(layers[i]->layer(), layers[i]->rgba().data());
    uploaded_ = layers.size();
    // Uploads write level 0 only; the smaller levels are derived from it here.
    glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
}
