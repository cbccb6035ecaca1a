// The control table's fader mapping turned round: the position whose mapping lands exactly on a value.
#include "faderPosition.h"

#include "math/ofMath.h"

#include <cmath>

namespace {

// How many representable positions on each side of the computed inverse are tried.
constexpr int nearbyPositions = 64;

float mapped(const ControlRow& row, float high, float position) { return ofMap(position, 0, 1, row.low, high, false); }

bool gives(const ControlRow& row, float high, float position, float value) {
    const float setting = mapped(row, high, position);
    if (row.kind != ControlKind::TruncatedFader) return setting == value;
    return std::isfinite(setting) && std::trunc(setting) == value;
}

// A truncated fader aims at the middle of its whole number's span, which truncation keeps whatever the rounding.
float aimFor(const ControlRow& row, float value) {
    if (row.kind != ControlKind::TruncatedFader || value == 0) return value;
    return value + (value > 0 ? 0.5f : -0.5f);
}

}  // namespace

float faderPositionFor(const ControlRow& row, const SetupSettings& config, float value) {
    const float high = controlHigh(row, config);
    if (high == row.low) return 0;
    const float guess = (aimFor(row, value) - row.low) / (high - row.low);
    float below = guess, above = guess, nearest = guess;
    for (int tried = 0; tried <= nearbyPositions; ++tried) {
        if (gives(row, high, above, value)) return above;
        if (gives(row, high, below, value)) return below;
        if (std::fabs(mapped(row, high, above) - value) < std::fabs(mapped(row, high, nearest) - value)) nearest = above;
        if (std::fabs(mapped(row, high, below) - value) < std::fabs(mapped(row, high, nearest) - value)) nearest = below;
        above = std::nextafter(above, 2.0f);
        below = std::nextafter(below, -2.0f);
    }
    return nearest;
}
