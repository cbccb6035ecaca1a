// The web control surface: the control table as the page's controls, its server started with the instrument, and
// what the pages alone are told each frame.
#include "testApp.h"

#include "controlTable.h"

#include <functional>

namespace {

// A fader the pages show, with the pages' own address for its setting: "/value" and the fader's address.
struct ShownSetting {
    const ControlRow* row;
    std::string address;
};

const std::vector<ShownSetting>& shownSettings() {
    static const std::vector<ShownSetting> shown = [] {
        std::vector<ShownSetting> list;
        for (const ControlRow& row : controlTable()) {
            if (row.onSurface && row.widget == ofWebWidget::Fader) list.push_back({&row, "/value" + row.address});
        }
        return list;
    }();
    return shown;
}

// A switch the pages show, with whether the instrument has it on: a row's own switch, or what a named handler
// turns on and off.
struct ShownSwitch {
    std::string address;
    std::function<bool(const testApp&)> on;
};

const std::vector<ShownSwitch>& shownSwitches() {
    static const std::vector<ShownSwitch> shown = [] {
        std::vector<ShownSwitch> list;
        for (const ControlRow& row : controlTable()) {
            if (!row.onSurface || !row.switchSetting) continue;
            const auto setting = row.switchSetting;
            list.push_back({"/value" + row.address, [setting](const testApp& app) { return app.settings.*setting; }});
        }
        list.push_back({"/value/toggleCam", [](const testApp& app) { return app.settings.cameraEnabled; }});
        list.push_back({std::string("/value") + cameraAddress::camMove,
                        [](const testApp& app) { return app.flight.cameraMoving; }});
        list.push_back({"/value/tempo/quantise", [](const testApp& app) { return app.settings.quantise != 0; }});
        list.push_back({"/value/tempo/camera", [](const testApp& app) { return app.settings.cameraOnTempo; }});
        return list;
    }();
    return shown;
}

}  // namespace

std::vector<ofWebControl> testApp::webControls() const {
    std::vector<ofWebControl> controls;
    for (const ControlRow& row : controlTable()) {
        if (!row.onSurface) continue;
        ofWebControl control;
        control.address = row.address;
        control.widget = row.widget;
        control.panel = row.panel;
        control.caption = row.caption;
        control.low = row.low;
        control.high = controlHigh(row, config);
        control.whole = row.kind == ControlKind::TruncatedFader;
        controls.push_back(std::move(control));
    }
    return controls;
}

// Started once; a reset only hands the pages the controls' new ranges. A surface that cannot start is not
// tried again at the next reset: its line was said once. A replay takes no live control unless it overdubs, so it
// serves no surface either.
void testApp::serveWebSurface() {
    if (!webSettings.enabled || !performance.listensLive()) return;
    if (!webSurface.isRunning()) {
        if (!webSurface.start(webSettings, oscReceiver)) {
            webSettings.enabled = false;
            return;
        }
        peers.observeController([this](const ofxOscMessage& message) { webSurface.publish(message); });
        if (announceEnabled) zeroconf.announce("Lumenograph", "_http._tcp", webSurface.port());
    }
    webSurface.setControls(webControls());
}

// The controller is sent positions, from which a page cannot tell the setting exactly (a truncated 139.99 is 139,
// not the 140 in use): the pages are also sent the settings themselves, whole numbers as ints, and whether each
// switch is on.
void testApp::updateWebSurface() {
    if (!webSurface.isRunning()) return;
    ofxOscMessage message;
    for (const auto& [row, address] : shownSettings()) {
        message.clear();
        message.setAddress(address);
        if (row->wholeSetting) message.addIntArg(settings.*row->wholeSetting);
        else if (row->realSetting) message.addFloatArg(settings.*row->realSetting);
        else message.addFloatArg((settings.*row->vectorSetting)[row->axis]);
        webSurface.publish(message);
    }
    for (const auto& [address, on] : shownSwitches()) {
        message.clear();
        message.setAddress(address);
        message.addIntArg(on(*this) ? 1 : 0);
        webSurface.publish(message);
    }
    publishTempo();
    syphonServer.watchPreview(webSurface.previewWatched());
    if (syphonServer.takePreview(previewPicture)) webSurface.publishPreview(previewPicture);
}
