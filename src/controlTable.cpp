// The control surface as data: each address with its setting, range, kind and console label.
#include "controlTable.h"

#include "testApp.h"
#include "math/ofMath.h"

#include <unordered_map>

namespace {

// Starts each row with its kind, label and range and leaves the member pointers null. The builder
// must then set the pointer its kind uses: moveFader, moveTruncatedFader and the Named case
// dereference theirs without a null check.
ControlRow rowOf(const char* address, ControlKind kind, const char* label = "", float low = 0, float high = 1) {
    ControlRow row;
    row.address = address;
    row.kind = kind;
    row.label = label;
    row.low = low;
    row.high = high;
    return row;
}

// The fader's 0..1 maps linearly onto low..high without clamping. For lifeSpeed, with range 0.9 to
// 1, position 0.5 gives 0.95 and position 1.5 gives 1.05.
ControlRow fader(const char* address, float PerformerSettings::*setting, float low, float high, const char* label) {
    ControlRow row = rowOf(address, ControlKind::Fader, label, low, high);
    row.realSetting = setting;
    return row;
}

// The mapped value loses its fraction towards zero: with noiseFactor's range of 0 to 200, position
// 0.333 maps to 66.6 and stores 66. moveTruncatedFader runs no effect, so wrapping such a row in
// then() would change nothing.
ControlRow truncatedFader(const char* address, int PerformerSettings::*setting, float low, float high,
                          const char* label) {
    ControlRow row = rowOf(address, ControlKind::TruncatedFader, label, low, high);
    row.wholeSetting = setting;
    return row;
}

// Takes the upper end from the setup settings each time controlHigh is asked, so the `high` given
// to the inner builder is ignored and the table passes 0 there. With a maxCircleWidth of 10, the
// width fader runs from 2 to 10 and its middle gives 6.
ControlRow upTo(ControlRow row, int SetupSettings::*upperSetting) {
    row.upperSetting = upperSetting;
    return row;
}

// Only moveTruncatedFader checks these bounds, both inclusive. A value outside them is refused,
// not clamped, and the setting keeps what it had: with maxCircles at 50, position 30 asks for 1500
// rings and is turned away at 1000.
ControlRow within(ControlRow row, int least, int most) {
    row.least = least;
    row.most = most;
    return row;
}

// The value is also used as an int (ring widths, brightness levels), so it must fit one.
ControlRow wholeValued(ControlRow row) {
    row.fitsInt = true;
    return row;
}

// The setting is stored before the effect runs in either order, so an effect can read the new
// value from the settings. The flag only decides on which side of the console line moveFader calls
// it; pressButton does not look at it.
ControlRow then(ControlRow row, void (testApp::*effect)(), bool printBeforeEffect) {
    row.effect = effect;
    row.printBeforeEffect = printBeforeEffect;
    return row;
}

// The flag flips only when the message carries exactly 1, so a button that sends 1 on press and 0
// on release flips it once per touch.
ControlRow button(const char* address, bool PerformerSettings::*flag, const char* label) {
    ControlRow row = rowOf(address, ControlKind::Button, label);
    row.switchSetting = flag;
    return row;
}

// With no switch to flip and no label to print, a press does nothing but call the effect, which
// keeps whatever state it needs itself.
ControlRow action(const char* address, void (testApp::*effect)()) {
    ControlRow row = rowOf(address, ControlKind::Button);
    row.effect = effect;
    return row;
}

// Rows with the same number behave alike, which is how an alias address works. The dispatcher
// tests only for 1, so any other number gives the bare ball.
ControlRow pad(const char* address, int number) {
    ControlRow row = rowOf(address, ControlKind::Spawn);
    row.pad = number;
    return row;
}

// The message's value goes into vector[axis] unmapped, so the row's default 0..1 range has no
// influence. The table uses axis 2 for z; x and y arrive together in one message and go through
// setCameraPair instead.
ControlRow camera(const char* address, ofVec3f PerformerSettings::*vector, int axis, const char* label) {
    ControlRow row = rowOf(address, ControlKind::Camera, label);
    row.vectorSetting = vector;
    row.axis = axis;
    return row;
}

// setCameraValue looks at realSetting first, so the vector and axis can stay unset here.
ControlRow cameraValue(const char* address, float PerformerSettings::*setting, const char* label) {
    ControlRow row = rowOf(address, ControlKind::Camera, label);
    row.realSetting = setting;
    return row;
}

// The handler gets the whole message and has to check the count, type and range of the arguments
// itself, since the dispatcher does none of that for it.
ControlRow named(const char* address, void (testApp::*handler)(const ofxOscMessage&)) {
    ControlRow row = rowOf(address, ControlKind::Named);
    row.handler = handler;
    return row;
}

// Sets only what the web surface needs for drawing; a row left without it still answers its
// address. Like the other wrappers it takes a row and returns the changed copy, which is what lets
// the calls nest.
ControlRow shown(ControlRow row, ofWebWidget widget, const char* panel, const char* caption) {
    row.onSurface = true;
    row.widget = widget;
    row.panel = panel;
    row.caption = caption;
    return row;
}

// Short names for the widget column of the table. ControlKind also has a Fader and a Button, but
// as a scoped enum it needs its prefix, so the bare names mean the widgets.
constexpr auto Pad = ofWebWidget::Pad, PadYX = ofWebWidget::PadYX, Fader = ofWebWidget::Fader,
               Button = ofWebWidget::Button, Toggle = ofWebWidget::Toggle;

// Past the fader's ends the ring settings extrapolate, but one message must not ask for rings without end, nor
// for ring radii (count times spacing) that no int holds.
constexpr int mostRingsPerBall = 1000;
// Applied to both signs of the spacing. At both limits the product is 1000 · 1,000,000 =
// 1,000,000,000, under the 2,147,483,647 a 32-bit int holds.
constexpr int largestRingSpacing = 1000000;

constexpr bool printFirst = true, printAfter = false;

}  // namespace

// A friend of testApp, for the handlers it names.
const std::vector<ControlRow>& controlTable() {
    // Built once, on the first call, and constant afterwards, so pointers to its rows stay valid.
    // sendFeedback walks it from the top and sends a message for each fader row, so moving or
    // adding a fader changes the order the controller receives; other kinds of row can move
    // without touching it.
    static const std::vector<ControlRow> table{
        shown(pad("/pad/1", 1), PadYX, "play", "pad 1 · ball with rings"),
        pad("/1/multixy1/1", 1),
        shown(pad("/pad/2", 2), PadYX, "play", "pad 2 · bare ball"),
        pad("/1/multixy/2", 2),
        shown(fader("/1/multifader1/1", &PerformerSettings::lifeSpeed, 0.9f, 1, "lifeSpeed :"), Fader, "scene",
              "life speed"),
        shown(truncatedFader("/1/multifader1/2", &PerformerSettings::noiseFactor, 0, 200, "noiseFactor :"), Fader,
              "scene", "noise"),
        shown(upTo(fader("/1/multifader1/3", &PerformerSettings::zPos, 0, 0, "Zpos :"), &SetupSettings::profondeurZ),
              Fader, "scene", "depth"),
        shown(within(upTo(truncatedFader("/1/ringFader/1", &PerformerSettings::nbCircles, 0, 0, "nbCircles :"),
                          &SetupSettings::maxCircles),
                     std::numeric_limits<int>::min(), mostRingsPerBall),
              Fader, "rings", "rings"),
        shown(then(wholeValued(upTo(fader("/1/ringFader/2", &PerformerSettings::circleWidth, 2, 0, "CircleWidth :"),
                                    &SetupSettings::maxCircleWidth)),
                   &testApp::applyRingWidth, printFirst),
              Fader, "rings", "width"),
        shown(within(upTo(truncatedFader("/1/ringFader/3", &PerformerSettings::circleSpacing, 0, 0, "circleIncrease :"),
                          &SetupSettings::maxCircleIncrease),
                     -largestRingSpacing, largestRingSpacing),
              Fader, "rings", "spacing"),
        shown(fader("/link/1", &PerformerSettings::linkCurve, 0, 0.5f, ""), Fader, "links", "bend"),
        shown(fader("/link/2", &PerformerSettings::linkAmpl, 0, 0.5f, ""), Fader, "links", "amplitude"),
        shown(named("/reset", &testApp::resetFromController), Button, "switches", "reset"),
        shown(button("/toggleLink", &PerformerSettings::showLinks, "toggleLinks"), Button, "switches", "show links"),
        shown(button("/curvedLinks", &PerformerSettings::curvedLinks, "toggleCurvedLinks"), Button, "switches",
              "curved links"),
        shown(named("/toggleCircles", &testApp::removeAllRings), Button, "switches", "remove rings"),
        shown(action("/toggleCam", &testApp::toggleCamera), Button, "camera", "camera on/off"),
        shown(
            then(wholeValued(fader("/brightness/1", &PerformerSettings::ballBrightness, 0, 255, "ball brightness : ")),
                 &testApp::applyBallBrightness, printAfter),
            Fader, "brightness", "balls"),
        shown(
            then(wholeValued(fader("/brightness/2", &PerformerSettings::linkBrightness, 0, 255, "link brightness : ")),
                 &testApp::applyLinkBrightness, printAfter),
            Fader, "brightness", "links"),
        shown(then(wholeValued(
                       fader("/brightness/3", &PerformerSettings::circleBrightness, 0, 255, "circle brightness : ")),
                   &testApp::applyRingBrightness, printAfter),
              Fader, "brightness", "rings"),
        shown(named(cameraAddress::xyPos, &testApp::setCameraPositionStep), Pad, "camera", "position x·y"),
        shown(named(cameraAddress::xyLookat, &testApp::setCameraLookAtStep), Pad, "camera", "look-at x·y"),
        shown(camera(cameraAddress::zPos, &PerformerSettings::camPositionStep, 2, "camera zPos : "), Fader, "camera", "position z"),
        shown(camera(cameraAddress::zLookat, &PerformerSettings::camLookAtStep, 2, "camera zLookat : "), Fader, "camera",
              "look-at z"),
        shown(cameraValue(cameraAddress::camSpeed, &PerformerSettings::camSpeed, "camSpeed : "), Fader, "camera", "speed"),
        shown(named(cameraAddress::camMove, &testApp::switchFlight), Toggle, "camera", "flight"),
        named("/scene/save", &testApp::saveScene),
        named("/scene/recall", &testApp::recallScene),
        named("/scene/morph", &testApp::morphToScene),
        named("/midi/learn", &testApp::learnMidi),
        named("/midi/forget", &testApp::forgetMidi),
        shown(named(tempoAddress::tap, &testApp::tapTempo), Button, "switches", "tap tempo"),
        named(tempoAddress::tempo, &testApp::setTempo),
        named(tempoAddress::beat, &testApp::moveBeat),
        named(tempoAddress::start, &testApp::startBeat),
        named(tempoAddress::stop, &testApp::stopBeat),
        named(tempoAddress::resume, &testApp::resumeBeat),
        shown(named("/tempo/quantise", &testApp::switchQuantise), Toggle, "switches", "pads on the beat"),
        shown(named("/tempo/camera", &testApp::switchFlightOnTempo), Toggle, "switches", "flight on tempo"),
    };
    return table;
}

const ControlRow* findControl(const std::string& address) {
    // The index is made on the first lookup and points into the table instead of copying rows.
    static const auto byAddress = [] {
        std::unordered_map<std::string, const ControlRow*> index;
        // emplace keeps the first entry for a key, so a second row with the same address would
        // never be found here. Addresses must be unique.
        for (const ControlRow& row : controlTable()) index.emplace(row.address, &row);
        return index;
    }();
    const auto found = byAddress.find(address);
    return found == byAddress.end() ? nullptr : found->second;
}

float controlHigh(const ControlRow& row, const SetupSettings& config) {
    return row.upperSetting ? static_cast<float>(config.*row.upperSetting) : row.high;
}

// Only for fader and truncated fader rows: any other kind may have a null setting pointer, which
// would be dereferenced. A noiseFactor of 50 in 0 to 200 gives 0.25.
float faderPosition(const ControlRow& row, const PerformerSettings& settings, const SetupSettings& config) {
    const float value = row.kind == ControlKind::TruncatedFader ? static_cast<float>(settings.*row.wholeSetting)
                                                                : settings.*row.realSetting;
    // The last argument turns clamping off, so a setting past its range shows as a position past
    // the ends: a noiseFactor of 300 gives 1.5.
    return ofMap(value, row.low, controlHigh(row, config), 0.0f, 1.0f, false);
}
