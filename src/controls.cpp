// The keyboard and the mouse.
#include "testApp.h"

#include "app/ofAppRunner.h"
#include "app/ofKeyCodes.h"
#include "base/ofUtils.h"

#include <iostream>

namespace {
// F1 to F8 recall the scenes of the first eight slots.
constexpr int scenesOnKeys = 8;
}  // namespace

void testApp::keyPressed(int key) { pressKey(key, false); }

void testApp::keyRepeated(int key) { pressKey(key, true); }

// Every press writes its line and acts, but a held tap key taps once: its repeats would tap at the keyboard's rate.
void testApp::pressKey(int key, bool repeated) {
    // Comes before the switch, so a key with no action of its own still counts as a touch and can
    // cancel the autopilot's running morph.
    handBack();
    std::cout << "key pressed : " << key << std::endl;
    switch (key) {
        case 'F':
        case 'f':
            std::cout << "toggle fullscreen" << std::endl;
            ofToggleFullscreen();
            break;
        case ' ':
            // Calling back() on an empty list is undefined, so with no ball on stage the space bar
            // does nothing.
            if (!population.balls.empty()) {
                Ball& newest = *population.balls.back();
                newest.addCircle(static_cast<int>(newest.getRadius()), 5);
            }
            break;
        case 'r':
        case 'R':
            std::cout << "all ball unloaded" << std::endl;
            resetScene();
            break;
        case 'l':
        case 'L':
            settings.showLinks = !settings.showLinks;
            break;
        case 'c':
        case 'C':
            std::cout << "curvedLinks " << ofToString(settings.curvedLinks) << std::endl;
            settings.curvedLinks = !settings.curvedLinks;
            break;
        case 't':
        case 'T':
            if (!repeated) tapFromKey();
            break;
        case 'P':
        case 'p':
            // The list itself is the on/off state: empty means the key adds the balls, anything
            // else means it clears them, with no separate flag to keep in step.
            if (population.permanentBalls.empty()) {
                std::cout << "permanantBalls created " << std::endl;
                population.addPermanentBalls(config);
            } else {
                population.permanentBalls.clear();
                std::cout << "permanent balls removed" << std::endl;
            }
            break;
        default:
            // Relies on the function key codes being consecutive. F1 gives slot 1 and F8 gives 8;
            // F9 fails the upper test and is ignored.
            if (key >= OF_KEY_F1 && key < OF_KEY_F1 + scenesOnKeys) recallSceneByKey(key - OF_KEY_F1 + 1);
            break;
    }
}

// Any mouse button spawns, and the depth is 0, where the pads take theirs from settings.zPos.
void testApp::mousePressed(int x, int y, int button) {
    handBack();
    spawnBall(x, y, 0, SpawnImage::First, SpawnRings::Current);
}

// A drag only steers the flight; the one ball comes from the press that began it.
void testApp::mouseDragged(int x, int y, int button) {
    handBack();
    flight.aim(x, y);
}
