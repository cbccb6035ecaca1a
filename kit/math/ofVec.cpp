// Vector distances, and vectors printed as the console lines write them.
#include "math/ofVec2f.h"
#include "math/ofVec3f.h"

#include <glm/geometric.hpp>

float ofVec2f::distance(const ofVec2f& other) const { return glm::distance(glm::vec2(*this), glm::vec2(other)); }

std::ostream& operator<<(std::ostream& out, const ofVec2f& v) { return out << v.x << ", " << v.y; }

std::ostream& operator<<(std::ostream& out, const ofVec3f& v) { return out << v.x << ", " << v.y << ", " << v.z; }
