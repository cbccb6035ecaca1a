#pragma once

// The control table: every address the instrument answers, with its kind, setting, range and label.

#include "PerformerSettings.h"
#include "SetupSettings.h"
#include "math/ofVec3f.h"
#include "osc/ofxOscMessage.h"
#include "web/ofWebControl.h"

#include <limits>
#include <string>
#include <vector>

class testApp;

// How a control message acts on the instrument.
enum class ControlKind {
    Fader,           // a real-valued setting mapped from the fader's 0..1, extrapolated past its ends
    TruncatedFader,  // the same, truncated to a whole number
    Button,          // acts on exactly 1: flips a switch and/or acts
    Spawn,           // an XY pad: a ball where the finger is
    Camera,          // a raw value into a camera setting
    Named,           // none of these: a handler of its own
};

// One address of the control surface: the setting it drives, its range, its kind and its console label.
struct ControlRow {
    std::string address;
    ControlKind kind = ControlKind::Named;
    // The console line's start, printed before the new value; empty prints nothing.
    std::string label;
    // The setting at the fader's 0 and 1; when `upperSetting` is set, the upper end is that setting's value.
    float low = 0, high = 1;
    int SetupSettings::*upperSetting = nullptr;
    // The setting driven: a real (faders), a whole number (truncated faders), a switch (buttons), or one axis of
    // a vector (camera values).
    float PerformerSettings::*realSetting = nullptr;
    int PerformerSettings::*wholeSetting = nullptr;
    bool PerformerSettings::*switchSetting = nullptr;
    ofVec3f PerformerSettings::*vectorSetting = nullptr;
    int axis = 0;
    // Values a truncated fader refuses past; whether a fader's value must fit an int (it is used as one).
    int least = std::numeric_limits<int>::min(), most = std::numeric_limits<int>::max();
    bool fitsInt = false;
    // What follows on the stage once the setting changed, and whether the console line comes first.
    void (testApp::*effect)() = nullptr;
    bool printBeforeEffect = false;
    // Named: the handler, which reads the message's arguments as it needs.
    void (testApp::*handler)(const ofxOscMessage&) = nullptr;
    // Spawn: which pad (1 rings the sound engine's bell and filters repeats, 2 does neither).
    int pad = 0;
    // How the web surface draws the row: its widget, panel and caption; a row off the surface (an alias) is not
    // drawn.
    bool onSurface = false;
    ofWebWidget widget = ofWebWidget::Fader;
    std::string panel, caption;
};

// Every address the instrument answers, in the order of the address space; its faders, in that order, are the
// first eleven messages of the controller's feedback.
const std::vector<ControlRow>& controlTable();

// The camera's addresses: its rows answer them, and its echoes to the controller go to them.
namespace cameraAddress {
inline constexpr const char* xyPos = "/xyPos";
inline constexpr const char* xyLookat = "/xyLookat";
inline constexpr const char* zPos = "/zPos";
inline constexpr const char* zLookat = "/zLookat";
inline constexpr const char* camSpeed = "/camSpeed";
inline constexpr const char* camMove = "/camMove";
}  // namespace cameraAddress
// The row of `address` (whole, case-sensitive), or null.
const ControlRow* findControl(const std::string& address);
// The setting a fader row gives at the fader's 1, from the setup file's settings where the row says so.
float controlHigh(const ControlRow& row, const SetupSettings& config);
// Where a fader row's setting puts the fader, on its 0..1 (past the ends when the setting is): the exact inverse
// of the row's mapping.
float faderPosition(const ControlRow& row, const PerformerSettings& settings, const SetupSettings& config);
