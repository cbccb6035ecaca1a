#pragma once

#include <glm/vec2.hpp>
#include <ostream>

// A float 2-D vector in window pixels.
struct ofVec2f : glm::vec2 {
    ofVec2f() : glm::vec2(0.0f) {}
    ofVec2f(float x, float y) : glm::vec2(x, y) {}
    ofVec2f(const glm::vec2& v) : glm::vec2(v) {}

    // glm's own compound operators cannot deduce a derived type.
    ofVec2f& operator+=(const glm::vec2& v) {
        glm::vec2::operator+=(v);
        return *this;
    }
    ofVec2f& operator-=(const glm::vec2& v) {
        glm::vec2::operator-=(v);
        return *this;
    }

    float distance(const ofVec2f& other) const;
};

std::ostream& operator<<(std::ostream& out, const ofVec2f& v);
