#pragma once

#include "app/ofBaseApp.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

enum ofWindowMode { OF_WINDOW, OF_FULLSCREEN };

// How the frame loop runs; the command line fills it.
struct ofRunOptions {
    long maxFrames = -1;        // end cleanly after this many frames; negative: run until closed
    double targetFps = 60.0;    // frame pacing; 0: unpaced
    std::optional<std::uint32_t> randomSeed;
    bool swapVsync = true;
};

// Opens the window (or, without one, fixes the size the kit reports). Returns false with one log line when
// no window can be opened.
bool ofSetupOpenGL(int width, int height, ofWindowMode mode);
// Runs setup, then update and draw once per frame with input handled between frames, until the window closes,
// Escape is pressed, SIGINT or SIGTERM arrives, or maxFrames have run. Destroys the app before the window.
int ofRunApp(std::unique_ptr<ofBaseApp> app, const ofRunOptions& options = {});

void ofSetWindowTitle(const std::string& title);
void ofToggleFullscreen();
int ofGetWidth();
int ofGetHeight();
int ofGetWindowWidth();
int ofGetWindowHeight();
// Measured frames per second, smoothed.
float ofGetFrameRate();
std::uint64_t ofGetFrameNum();
// Asks the frame loop to end after the current frame.
void ofExit();
// True while a GL context is current on the kit's thread.
bool ofHasGLContext();
