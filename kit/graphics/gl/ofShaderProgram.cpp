// The renderer's one shader program, compiled and linked at setup.
#include "gl/ofShaderProgram.h"

#include <epoxy/gl.h>

#include <glm/gtc/type_ptr.hpp>

#include <vector>

namespace {

const char* const vertexSource = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in float layer;
layout(location = 3) in vec4 color;
layout(location = 4) in vec2 band;
uniform mat4 modelViewProjection;
out vec2 fragTexcoord;
flat out float fragLayer;
out vec4 fragColor;
flat out vec2 fragBand;
void main() {
    gl_Position = modelViewProjection * vec4(position, 1.0);
    fragTexcoord = texcoord;
    fragLayer = layer;
    fragColor = color;
    fragBand = band;
}
)";

// Rings sample layer 0, which is white everywhere, so their colour is the fill colour as given.
const char* const fragmentSource = R"(#version 330 core
uniform sampler2DArray images;
in vec2 fragTexcoord;
flat in float fragLayer;
in vec4 fragColor;
flat in vec2 fragBand;
out vec4 outColor;
void main() {
    vec4 texel = texture(images, vec3(fragTexcoord, fragLayer));
    if (fragBand.y > 0.0) {
        float radius = length(fragTexcoord);
        if (radius < fragBand.x || radius > fragBand.y) discard;
    }
    outColor = texel * fragColor;
}
)";

std::string infoLog(GLuint object, bool isProgram) {
    GLint length = 0;
    if (isProgram) glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> text(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    if (isProgram) glGetProgramInfoLog(object, length, nullptr, text.data());
    else glGetShaderInfoLog(object, length, nullptr, text.data());
    std::string log(text.data());
    // The log goes on one line of the kit's log.
    for (char& c : log) {
        if (c == '\n') c = ' ';
    }
    return log;
}

}  // namespace

ofShaderProgram::ofShaderProgram() {
    const GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSource);
    if (vertex != 0 && fragment != 0) link(vertex, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
}

ofShaderProgram::~ofShaderProgram() { glDeleteProgram(program_); }

GLuint ofShaderProgram::compile(GLenum stage, const char* source) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) return shader;
    if (error_.empty()) {
        error_ = std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + infoLog(shader, false);
    }
    glDeleteShader(shader);
    return 0;
}

void ofShaderProgram::link(GLuint vertex, GLuint fragment) {
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        error_ = "link: " + infoLog(program, true);
        glDeleteProgram(program);
        return;
    }
    program_ = program;
    matrixLocation_ = glGetUniformLocation(program_, "modelViewProjection");
    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "images"), 0);
}

void ofShaderProgram::use(const glm::mat4& modelViewProjection) const {
    glUseProgram(program_);
    glUniformMatrix4fv(matrixLocation_, 1, GL_FALSE, glm::value_ptr(modelViewProjection));
}
