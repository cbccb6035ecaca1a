#include "ofVec2f.h"
#include "ofVec3f.h"

#include <glm/geometric.hpp>

float ofVec2f::distance(const ofVec2f& other) const { return glm::distance(glm::vec2(*this), glm::vec2(other)); }

std::ostream& operator<<(std::ostream& out, const ofVec2f& v) { return out << v.x << ", " << v.y; }

float ofVec3f::distance(const ofVec3f& other) const { return glm::distance(glm::vec3(*this), glm::vec3(other)); }

float ofVec3f::squareDistance(const ofVec3f& other) const {
    const glm::vec3 d = glm::vec3(*this) - glm::vec3(other);
    return glm::dot(d, d);
}

std::ostream& operator<<(std::ostream& out, const ofVec3f& v) { return out << v.x << ", " << v.y << ", " << v.z; }
