// The control surface as data: each address with its setting, range, kind and console label.
#include "controlTable.h"

#include "testApp.h"

#include <unordered_map>

namespace {

ControlRow rowOf(const char* address, ControlKind kind, const char* label = "", float low = 0, float high = 1) {
    ControlRow row;
    row.address = address;
    row.kind = kind;
    row.label = label;
    row.low = low;
    row.high = high;
    return row;
}

ControlRow fader(const char* address, float testApp::*setting, float low, float high, const char* label) {
    ControlRow row = rowOf(address, ControlKind::Fader, label, low, high);
    row.real = setting;
    return row;
}

ControlRow truncatedFader(const char* address, int testApp::*setting, float low, float high, const char* label) {
    ControlRow row = rowOf(address, ControlKind::TruncatedFader, label, low, high);
    row.whole = setting;
    return row;
}

ControlRow upTo(ControlRow row, int testApp::*upperSetting) {
    row.upperSetting = upperSetting;
    return row;
}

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

ControlRow then(ControlRow row, void (testApp::*effect)(), bool printBeforeEffect) {
    row.effect = effect;
    row.printBeforeEffect = printBeforeEffect;
    return row;
}

ControlRow button(const char* address, bool testApp::*flag, const char* label) {
    ControlRow row = rowOf(address, ControlKind::Button, label);
    row.flag = flag;
    return row;
}

ControlRow action(const char* address, void (testApp::*effect)()) {
    ControlRow row = rowOf(address, ControlKind::Button);
    row.effect = effect;
    return row;
}

ControlRow pad(const char* address, int number) {
    ControlRow row = rowOf(address, ControlKind::Spawn);
    row.pad = number;
    return row;
}

ControlRow camera(const char* address, ofVec3f testApp::*vector, int axis, const char* label) {
    ControlRow row = rowOf(address, ControlKind::Camera, label);
    row.vector = vector;
    row.axis = axis;
    return row;
}

ControlRow cameraValue(const char* address, float testApp::*setting, const char* label) {
    ControlRow row = rowOf(address, ControlKind::Camera, label);
    row.real = setting;
    return row;
}

ControlRow named(const char* address, void (testApp::*handler)()) {
    ControlRow row = rowOf(address, ControlKind::Named);
    row.effect = handler;
    return row;
}

// Past the fader's ends the ring settings extrapolate, but one message must not ask for rings without end, nor
// for ring radii (count times spacing) that no int holds.
constexpr int mostRingsPerBall = 1000;
constexpr int largestRingSpacing = 1000000;
constexpr int leastInt = -2147483647 - 1;

constexpr bool printFirst = true, printAfter = false;

}  // namespace

// A friend of testApp, for the handlers it names.
const std::vector<ControlRow>& controlTable() {
    static const std::vector<ControlRow> table{
        pad("/pad/1", 1),
        pad("/1/multixy1/1", 1),
        pad("/pad/2", 2),
        pad("/1/multixy/2", 2),
        fader("/1/multifader1/1", &testApp::lifeSpeed, 0.9f, 1, "lifeSpeed :"),
        truncatedFader("/1/multifader1/2", &testApp::noiseFactor, 0, 200, "noiseFactor :"),
        upTo(fader("/1/multifader1/3", &testApp::zPos, 0, 0, "Zpos :"), &testApp::profondeurZ),
        within(upTo(truncatedFader("/1/ringFader/1", &testApp::nbCircles, 0, 0, "nbCircles :"), &testApp::maxCircles),
               leastInt, mostRingsPerBall),
        then(wholeValued(upTo(fader("/1/ringFader/2", &testApp::circleWidth, 2, 0, "CircleWidth :"),
                              &testApp::maxCircleWidth)),
             &testApp::applyRingWidth, printFirst),
        within(upTo(truncatedFader("/1/ringFader/3", &testApp::circleSpacing, 0, 0, "circleIncrease :"),
                    &testApp::maxCircleIncrease),
               -largestRingSpacing, largestRingSpacing),
        fader("/link/1", &testApp::linkCurve, 0, 0.5f, ""),
        fader("/link/2", &testApp::linkAmpl, 0, 0.5f, ""),
        named("/reset", &testApp::resetFromController),
        button("/toggleLink", &testApp::showLinks, "toggleLinks"),
        button("/curvedLinks", &testApp::curvedLinks, "toggleCurvedLinks"),
        named("/toggleCircles", &testApp::removeAllRings),
        action("/toggleCam", &testApp::toggleCamera),
        then(wholeValued(fader("/brightness/1", &testApp::ballBrightness, 0, 255, "ball brightness : ")),
             &testApp::applyBallBrightness, printAfter),
        then(wholeValued(fader("/brightness/2", &testApp::linkBrightness, 0, 255, "link brightness : ")),
             &testApp::applyLinkBrightness, printAfter),
        then(wholeValued(fader("/brightness/3", &testApp::circleBrightness, 0, 255, "circle brightness : ")),
             &testApp::applyRingBrightness, printAfter),
        named("/xyPos", &testApp::setCameraPositionStep),
        named("/xyLookat", &testApp::setCameraLookAtStep),
        camera("/zPos", &testApp::camPositionStep, 2, "camera zPos : "),
        camera("/zLookat", &testApp::camLookAtStep, 2, "camera zLookat : "),
        cameraValue("/camSpeed", &testApp::camSpeed, "camSpeed : "),
        named("/camMove", &testApp::switchFlight),
    };
    return table;
}

const ControlRow* findControl(const std::string& address) {
    static const auto byAddress = [] {
        std::unordered_map<std::string, const ControlRow*> index;
        for (const ControlRow& row : controlTable()) index.emplace(row.address, &row);
        return index;
    }();
    const auto found = byAddress.find(address);
    return found == byAddress.end() ? nullptr : found->second;
}

float controlHigh(const ControlRow& row, const testApp& app) {
    return row.upperSetting ? static_cast<float>(app.*row.upperSetting) : row.high;
}
