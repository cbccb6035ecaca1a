#pragma once

#include <glm/mat4x4.hpp>

#include <string>

// The renderer's one program: planes of tinted texels from the image array, curves evaluated per vertex, and
// rings cut out of their squares. Reads the stream of ofPrimitive.h from two buffer textures.
// Needs a current GL context for its whole life.
class ofShaderProgram {
public:
    ofShaderProgram();
    ~ofShaderProgram();
    ofShaderProgram(const ofShaderProgram&) = delete;
    ofShaderProgram& operator=(const ofShaderProgram&) = delete;

    // Texture units of the image array and of the stream's two buffer textures.
    static constexpr int imageUnit = 0, primitiveUnit = 1, quadUnit = 2;

    bool ok() const { return program_ != 0; }
    // Why the program could not be built, when it could not.
    const std::string& error() const { return error_; }
    void use(const glm::mat4& modelViewProjection) const;

private:
    unsigned int compile(unsigned int stage, const char* source);
    void link(unsigned int vertex, unsigned int fragment);

    unsigned int program_ = 0;
    int matrixLocation_ = -1;
    std::string error_;
};
