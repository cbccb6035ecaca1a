#pragma once

#include "math/ofColor.h"
#include "math/ofRectangle.h"
#include "math/ofVec3f.h"

// Clears the frame to the grey level `gray` (0..255) with the given alpha.
void ofBackground(int gray, int alpha = 255);
// The current drawing colour; a bound image is tinted by it.
void ofSetColor(const ofColor& color);
void ofSetColor(int red, int green, int blue, int alpha = 255);
// One straight segment, one pixel wide, in the current colour.
void ofLine(const ofVec3f& from, const ofVec3f& to);
// The whole frame as a viewport, in logical pixels.
ofRectangle ofGetCurrentViewport();
