#pragma once

#include <string>

// The widget a control is drawn as on the web surface.
enum class ofWebWidget {
    Pad,        // two values, x then y, 0..1 from the left and from the bottom
    PadYX,      // the same touch, sent y first
    Fader,      // one value 0..1
    Button,     // sends 1 when pressed
    Toggle,     // sends 1 when switched on, 0 when switched off
};

// One control of the web surface as plain data: where it sends, how it looks, what its 0..1 means.
struct ofWebControl {
    std::string address;
    ofWebWidget widget = ofWebWidget::Fader;
    std::string panel;
    std::string caption;
    // The setting at the control's 0 and 1, shown beside a fader; `whole` when the setting drops its fraction.
    float low = 0, high = 1;
    bool whole = false;
};

const char* ofWebWidgetName(ofWebWidget widget);
