/*
 * Keeps a colour as four bytes alone: hue, saturation and brightness have no fields of their own,
 * so the getters have only r, g, b and a to work from.
 */
#pragma once

#include <cstdint>

// 8-bit RGBA colour set by hue, saturation and brightness, all on a 0..255 scale.
struct ofColor {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;

    ofColor() = default;
    ofColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha = 255)
        : r(red), g(green), b(blue), a(alpha) {}

    static constexpr float limit() { return 255.0f; }

    void setHsb(float hue, float saturation, float brightness, float alpha);
    // Hands the colour's present alpha to the four-argument form.
    void setHsb(float hue, float saturation, float brightness) { setHsb(hue, saturation, brightness, a); }
    // Keeps hue and saturation.
    void setBrightness(float brightness);

    float getHue() const;
    float getSaturation() const;
    float getBrightness() const;
    void getHsb(float& hue, float& saturation, float& brightness) const;

    // Alpha counts too: equal r, g and b with a at 255 and 128 compare unequal.
    bool operator==(const ofColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const ofColor& o) const { return !(*this == o); }
};
