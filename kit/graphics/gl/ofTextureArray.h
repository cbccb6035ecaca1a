#pragma once

#include "gl/ofTextureLayer.h"


#include <cstddef>
#include <memory>
#include <vector>

// The one texture of the renderer: a 2-D array whose layer 0 is white and whose layer i holds image i.
// Needs a current GL context for its whole life.
class ofTextureArray {
public:
    ofTextureArray();
    ~ofTextureArray();
    ofTextureArray(const ofTextureArray&) = delete;
    ofTextureArray& operator=(const ofTextureArray&) = delete;

    // Uploads the layers decoded since the last call (all of them after a grow) and binds the array.
    void sync(const std::vector<std::shared_ptr<const ofTextureLayer>>& layers);

private:
    void allocate(int depth);

    unsigned int texture_ = 0;
    int depth_ = 0;
    std::size_t uploaded_ = 0;
};
