#pragma once

#include "app/ofBaseApp.h"

// One input from the window as the app receives it: a key, a mouse event or a new size. The frame loop hands
// every input to the app through ofDeliverInput, so a recording sees them all in the order they were handled.
struct ofInputEvent {
    enum class Kind { KeyPressed, KeyReleased, MouseMoved, MouseDragged, MousePressed, MouseReleased, Resized };

    Kind kind = Kind::KeyPressed;
    int key = 0;
    // The pointer's position for the mouse; the new width and height for a resize.
    int x = 0;
    int y = 0;
    int button = 0;
    // A key press made by the keyboard's auto-repeat. Not recorded: a replay's presses are plain ones.
    bool repeated = false;

    friend bool operator==(const ofInputEvent& a, const ofInputEvent& b) {
        return a.kind == b.kind && a.key == b.key && a.x == b.x && a.y == b.y && a.button == b.button &&
               a.repeated == b.repeated;
    }
};

// Calls the app's handler of the event.
void ofDispatchInput(ofBaseApp& app, const ofInputEvent& event);
