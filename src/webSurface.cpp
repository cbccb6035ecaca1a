// The web control surface: the control table as the page's controls, and its server started with the instrument.
#include "testApp.h"

#include "controlTable.h"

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
