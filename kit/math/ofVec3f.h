#pragma once

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <ostream>

// A float 3-D vector: window pixels, x right, y down, z towards the viewer.
struct ofVec3f : glm::vec3 {
    ofVec3f() : glm::vec3(0.0f) {}
    ofVec3f(float x, float y, float z = 0.0f) : glm::vec3(x, y, z) {}
    ofVec3f(const glm::vec3& v) : glm::vec3(v) {}

    // glm's own compound operators cannot deduce a derived type.
    ofVec3f& operator+=(const glm::vec3& v) {
        glm::vec3::operator+=(v);
        return *this;
    }
    ofVec3f& operator-=(const glm::vec3& v) {
        glm::vec3::operator-=(v);
        return *this;
    }

    // Inline: the link pass measures hundreds of thousands of distances a frame.
    float distance(const ofVec3f& other) const { return glm::distance(glm::vec3(*this), glm::vec3(other)); }
    float squareDistance(const ofVec3f& other) const {
        const glm::vec3 d = glm::vec3(*this) - glm::vec3(other);
        return glm::dot(d, d);
    }
    static ofVec3f zero() { return ofVec3f(); }
};

// Streams as "x, y, z".
std::ostream& operator<<(std::ostream& out, const ofVec3f& v);
