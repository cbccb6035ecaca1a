#pragma once

#include <glm/mat4x4.hpp>

#include <string>

// The renderer's one program: tinted texels from the image array, and rings cut out of their quads.
// Needs a current GL context for its whole life.
class ofShaderProgram {
public:
    ofShaderProgram();
    ~ofShaderProgram();
    ofShaderProgram(const ofShaderProgram&) = delete;
    ofShaderProgram& operator=(const ofShaderProgram&) = delete;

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
