// Colours, with hue, saturation and brightness on the 0..255 scale.
#include "math/ofColor.h"

#include <algorithm>
#include <cmath>

namespace {

// Nearest channel value: HSB arithmetic in floats lands a hair below whole numbers.
std::uint8_t toChannel(float value) {
    if (!(value > 0.0f)) return 0;  // NaN and negatives
    // Adding a half before truncation rounds to nearest, so 126.9999 gives 127; the cap keeps
    // 255.5 from overflowing the byte.
    return static_cast<std::uint8_t>(std::min(value + 0.5f, ofColor::limit()));
}

}  // namespace

void ofColor::setHsb(float hue, float saturation, float brightness, float alpha) {
    saturation = std::clamp(saturation, 0.0f, limit());
    brightness = std::clamp(brightness, 0.0f, limit());
    // Set before the early returns below, so black and greys get their alpha too.
    a = toChannel(alpha);
    if (brightness == 0.0f) {
        r = g = b = 0;
        return;
    }
    // Without saturation the hue has no effect, and an infinite or NaN hue is treated as grey
    // because it could not be turned into a sector.
    if (saturation == 0.0f || !std::isfinite(hue)) {
        r = g = b = toChannel(brightness);
        return;
    }
    // Splits the colour circle into six sectors: hue 85 gives 2.0, so sector 2 with fraction 0,
    // which at full saturation is pure green.
    const float hueSix = std::fmod(hue, limit()) * 6.0f / limit();
    const float saturationNorm = saturation / limit();
    const int sector = static_cast<int>(std::floor(hueSix)) % 6;
    const float fraction = hueSix - std::floor(hueSix);
    const float p = brightness * (1.0f - saturationNorm);
    const float q = brightness * (1.0f - saturationNorm * fraction);
    const float t = brightness * (1.0f - saturationNorm * (1.0f - fraction));
    float red = 0, green = 0, blue = 0;
    // A negative hue leaves a negative remainder; adding 6 wraps it, so -42.5 falls in sector 5
    // just as 212.5 does.
    switch ((sector + 6) % 6) {
        case 0: red = brightness; green = t; blue = p; break;
        case 1: red = q; green = brightness; blue = p; break;
        case 2: red = p; green = brightness; blue = t; break;
        case 3: red = p; green = q; blue = brightness; break;
        case 4: red = t; green = p; blue = brightness; break;
        default: red = brightness; green = p; blue = q; break;
    }
    r = toChannel(red);
    g = toChannel(green);
    b = toChannel(blue);
}

void ofColor::getHsb(float& hue, float& saturation, float& brightness) const {
    const float maxChannel = std::max({r, g, b});
    const float minChannel = std::min({r, g, b});
    brightness = maxChannel;
    // Greys and black leave here, so neither division below can be by zero.
    if (maxChannel == minChannel) {
        hue = 0.0f;
        saturation = 0.0f;
        return;
    }
    saturation = (maxChannel - minChannel) / maxChannel * limit();
    float hueSix;
    if (r == maxChannel) {
        hueSix = (g - b) / (maxChannel - minChannel);
        // Red with more blue than green lies below zero and wraps: (255, 0, 128) gives -0.5, then
        // 5.5, a hue of about 234.
        if (hueSix < 0.0f) hueSix += 6.0f;
    } else if (g == maxChannel) {
        hueSix = 2.0f + (b - r) / (maxChannel - minChannel);
    } else {
        hueSix = 4.0f + (r - g) / (maxChannel - minChannel);
    }
    hue = hueSix * limit() / 6.0f;
}

float ofColor::getHue() const {
    float h, s, v;
    getHsb(h, s, v);
    return h;
}

float ofColor::getSaturation() const {
    float h, s, v;
    getHsb(h, s, v);
    return s;
}

float ofColor::getBrightness() const { return std::max({r, g, b}); }

void ofColor::setBrightness(float brightness) {
    float hue, saturation, oldBrightness;
    // The new brightness is applied by going through HSB and back, which keeps hue and saturation
    // up to channel rounding as long as the colour is not black.
    getHsb(hue, saturation, oldBrightness);
    setHsb(hue, saturation, brightness);
}
