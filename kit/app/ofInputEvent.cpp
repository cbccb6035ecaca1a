// An input event handed to the app's handler of its kind.
#include "app/ofInputEvent.h"

// Each kind reads only its own fields, so the others may keep their defaults. The handler runs
// before this returns, on the caller's thread.
void ofDispatchInput(ofBaseApp& app, const ofInputEvent& event) {
    using Kind = ofInputEvent::Kind;
    switch (event.kind) {
        // An auto-repeated press still reaches keyPressed unless the app overrides keyRepeated.
        case Kind::KeyPressed: event.repeated ? app.keyRepeated(event.key) : app.keyPressed(event.key); break;
        case Kind::KeyReleased: app.keyReleased(event.key); break;
        case Kind::MouseMoved: app.mouseMoved(event.x, event.y); break;
        case Kind::MouseDragged: app.mouseDragged(event.x, event.y, event.button); break;
        case Kind::MousePressed: app.mousePressed(event.x, event.y, event.button); break;
        case Kind::MouseReleased: app.mouseReleased(event.x, event.y, event.button); break;
        case Kind::Resized: app.windowResized(event.x, event.y); break;
    }
}
