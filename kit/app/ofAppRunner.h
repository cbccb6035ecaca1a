#pragma once

#include "base/ofDefaults.h"

#include "app/ofBaseApp.h"
#include "app/ofRunHooks.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// OF_HEADLESS: no window and no display server; frames are drawn offscreen and there are no keys or mouse.
enum ofWindowMode { OF_WINDOW, OF_FULLSCREEN, OF_HEADLESS };

// How the frame loop runs; the command line fills it.
struct ofRunOptions {
    long maxFrames = -1;        // end cleanly after this many frames; negative: run until closed
    double targetFps = ofDefaultFrameRate;    // frame pacing; 0: unpaced
    std::optional<std::uint32_t> randomSeed;
    bool swapVsync = true;
    // Framebuffer pixels per logical pixel; other than 1 only without a window.
    float pixelScale = 1.0f;
    // Frames before this one are fast-forwarded: updated and drawn as in any run, so that every change of state and
    // every random draw happens as it would, but not rasterized, read back or shown.
    std::uint64_t firstRasterizedFrame = 0;
    // A recording or replay of the run's inputs; not owned.
    ofRunHooks* hooks = nullptr;
};

// Opens the window, or with OF_HEADLESS a context of its own drawing offscreen. Returns false with one log line
// when neither can be had.
bool ofSetupOpenGL(int width, int height, ofWindowMode mode);
// Runs setup, then update and draw once per frame with input handled between frames, until the window closes,
// Escape is pressed, SIGINT or SIGTERM arrives, maxFrames have run or the app calls ofExit. Destroys the app before
// the window. Returns the status given to ofExit, else 0.
int ofRunApp(std::unique_ptr<ofBaseApp> app, const ofRunOptions& options = {});

void ofSetWindowTitle(const std::string& title);
void ofToggleFullscreen();
int ofGetWidth();
int ofGetHeight();
int ofGetWindowWidth();
int ofGetWindowHeight();
// The refresh rate of the monitor the window is on, in Hz; 0 when unknown (no window, or a display that does not
// say, as a virtual one).
int ofGetDisplayRefreshRate();
// Measured frames per second, smoothed.
float ofGetFrameRate();
std::uint64_t ofGetFrameNum();
// Asks the frame loop to end after the current frame (before the first when asked in setup), and ofRunApp to return
// `status`.
void ofExit(int status = 0);
// True while a GL context is current on the kit's thread.
bool ofHasGLContext();
