// The renderer's one shader program, compiled and linked at setup.
#include "gl/ofShaderProgram.h"

#include <epoxy/gl.h>

#include <glm/gtc/type_ptr.hpp>

#include <vector>

namespace {

// Every vertex finds its quad's word and its primitive's record in two buffer textures; see ofPrimitive.h.
const char* const vertexSource = R"(#version 330 core
uniform mat4 modelViewProjection;
uniform usamplerBuffer primitives;
uniform usamplerBuffer quads;
out vec2 fragTexcoord;
flat out float fragLayer;
out vec4 fragColor;
flat out vec2 fragBand;

const uint planeKind = 0u, arcKind = 1u;

vec4 colorOf(uint word) {
    return vec4(uvec4(word, word >> 8, word >> 16, word >> 24) & 0xFFu) / 255.0;
}

vec3 arcAt(vec3 from, vec3 control, vec3 to, float t) {
    float u = 1.0 - t;
    return u * u * from + 2.0 * t * u * control + t * t * to;
}

void main() {
    uint quad = texelFetch(quads, gl_VertexID >> 2).r;
    int first = int(quad >> 10) * 3;
    uint kind = (quad >> 8) & 3u;
    float piece = float(quad & 255u);
    bool right = (gl_VertexID & 1) != 0, lower = (gl_VertexID & 2) != 0;
    vec4 a = uintBitsToFloat(texelFetch(primitives, first));
    vec4 b = uintBitsToFloat(texelFetch(primitives, first + 1));
    vec4 c = uintBitsToFloat(texelFetch(primitives, first + 2));
    fragColor = colorOf(floatBitsToUint(b.w));
    fragTexcoord = vec2(0.0);
    fragLayer = 0.0;
    fragBand = vec2(0.0);
    vec3 position;
    if (kind == planeKind) {
        position = a.xyz + vec3(right ? b.x : -b.x, lower ? b.y : -b.y, 0.0);
        fragTexcoord = vec2(right ? c.z : c.x, lower ? c.w : c.y);
        fragLayer = a.w;
    } else if (kind == arcKind) {
        vec3 start = arcAt(a.xyz, b.xyz, c.xyz, piece / a.w);
        vec3 end = arcAt(a.xyz, b.xyz, c.xyz, (piece + 1.0) / a.w);
        vec2 along = end.xy - start.xy;
        float chord = length(along);
        // A chord along the view axis has no side in the x-y plane; any side gives it its pixel of width.
        vec2 side = chord > 0.0 ? vec2(-along.y, along.x) / chord : vec2(1.0, 0.0);
        position = (lower ? end : start) + vec3((right ? 0.5 : -0.5) * side, 0.0);
    } else {
        vec2 offset = vec2(right ? b.y : -b.y, lower ? b.y : -b.y);
        position = a.xyz + vec3(offset, 0.0);
        fragTexcoord = offset;
        fragBand = b.xy;
    }
    gl_Position = modelViewProjection * vec4(position, 1.0);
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
    if (fragBand.y > 0.0) {
        float radius = length(fragTexcoord);
        if (radius < fragBand.x || radius > fragBand.y) discard;
    }
    outColor = texture(images, vec3(fragTexcoord, fragLayer)) * fragColor;
}
)";

// Asks GL for the log's length first and sizes the buffer to it. The flag picks the program or the
// shader query, as the two kinds of object have separate calls.
std::string infoLog(GLuint object, bool isProgram) {
    GLint length = 0;
    if (isProgram) glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // At least one zeroed byte is kept, so text.data() is a terminated string even when GL reports
    // a length of 0; the log is then empty.
    std::vector<char> text(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    if (isProgram) glGetProgramInfoLog(object, length, nullptr, text.data());
    else glGetShaderInfoLog(object, length, nullptr, text.data());
    // The reported length counts the terminating zero. Building from the pointer stops at that
    // zero and keeps it out of the string.
    std::string log(text.data());
    // The log goes on one line of the kit's log.
    for (char& c : log) {
        if (c == '\n') c = ' ';
    }
    return log;
}

}  // namespace

// Both stages are compiled even when the first fails, but linking needs both. A failure at any
// step leaves program_ at 0, which is what ok() tests, and the reason in error_; nothing is
// thrown.
ofShaderProgram::ofShaderProgram() {
    const GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSource);
    if (vertex != 0 && fragment != 0) link(vertex, fragment);
    // The shader objects have done their work once the program is linked. One still attached is
    // only marked here and goes when its program does, and GL ignores the name 0 that a failed
    // compile returns.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
}

// GL ignores the name 0, so a failed build needs no test here.
ofShaderProgram::~ofShaderProgram() { glDeleteProgram(program_); }

// Hands the caller a shader name to delete, or 0 after a failure, when the shader object is
// already gone.
GLuint ofShaderProgram::compile(GLenum stage, const char* source) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) return shader;
    // The first failure is the one kept: if both stages fail, error_ holds the vertex shader's
    // message, because that stage is compiled first.
    if (error_.empty()) {
        error_ = std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + infoLog(shader, false);
    }
    glDeleteShader(shader);
    return 0;
}

// Works on a local name and sets program_ only once linking has succeeded, so ok() cannot be true
// for a program that did not link.
void ofShaderProgram::link(GLuint vertex, GLuint fragment) {
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        // The log belongs to the program object, so it has to be read before the delete. Nothing
        // is overwritten: linking is reached only when both stages compiled, with error_ still
        // empty.
        error_ = "link: " + infoLog(program, true);
        glDeleteProgram(program);
        return;
    }
    program_ = program;
    matrixLocation_ = glGetUniformLocation(program_, "modelViewProjection");
    // glUniform1i writes to the program in use, so this has to come before the three sampler
    // settings.
    glUseProgram(program_);
    // A sampler takes the number of a texture unit, not a texture's name. All start at unit 0, and
    // GL refuses to draw when samplers of different types share a unit. The values stay with the
    // program, so setting them once is enough.
    glUniform1i(glGetUniformLocation(program_, "images"), imageUnit);
    glUniform1i(glGetUniformLocation(program_, "primitives"), primitiveUnit);
    glUniform1i(glGetUniformLocation(program_, "quads"), quadUnit);
}

// Leaves the program in use for the draw that follows. Call it only when ok() is true, since
// otherwise there is no program to receive the matrix.
void ofShaderProgram::use(const glm::mat4& modelViewProjection) const {
    glUseProgram(program_);
    // GL_FALSE means no transposing: glm stores matrices column by column, as GL reads them.
    glUniformMatrix4fv(matrixLocation_, 1, GL_FALSE, glm::value_ptr(modelViewProjection));
}
