// An image drawn on planes, decoded once through the image cache.
#include "graphics/ofImage.h"

#include "files/ofFileUtils.h"
#include "graphics/ofRenderer.h"

#include <filesystem>

bool ofImage::loadImage(const std::string& path) {
    // Spellings of one file ("a/./b.png", "a/../a/b.png") share one cache entry.
    const std::string resolved = std::filesystem::path(ofToDataPath(path)).lexically_normal().string();
    layer_ = ofRenderer::get().images().load(resolved);
    return layer_ != nullptr;
}

bool ofImage::isAllocated() const { return layer_ != nullptr; }

float ofImage::getWidth() const { return layer_ ? layer_->width() : 0.0f; }

float ofImage::getHeight() const { return layer_ ? layer_->height() : 0.0f; }

void ofImage::bind() const { ofRenderer::get().bind(layer_.get()); }

void ofImage::unbind() const { ofRenderer::get().bind(nullptr); }
