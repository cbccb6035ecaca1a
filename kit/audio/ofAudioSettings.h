#pragma once

// What audio in listens to and how its analysis turns sound into signals: the source, each signal's attack and
// release, and the decibel range each signal spans from 0 to 1.

#include <string>

struct ofEnvelopeTimes {
    // Seconds to move most of the way (63%) up to a louder value, and down to a quieter one.
    float attack = 0.01f;
    float release = 0.25f;
};

struct ofDecibelRange {
    // The level read as 0, and the level read as 1.
    float floor = -60;
    float ceiling = 0;
};

struct ofAudioSettings {
    // "default", "jack", "pulse:NAME" or "file:PATH"; empty: nothing listens.
    std::string source;
    ofEnvelopeTimes level{0.01f, 0.2f};
    ofEnvelopeTimes low{0.01f, 0.25f};
    ofEnvelopeTimes mid{0.01f, 0.25f};
    ofEnvelopeTimes high{0.01f, 0.2f};
    // The onset jumps to 1 at once; its release is how long the pulse takes to fade.
    ofEnvelopeTimes onset{0, 0.12f};
    ofDecibelRange levelRange{-60, 0};
    ofDecibelRange bandRange{-50, -10};
    // Where the low band ends and the high band starts, in Hz; the mid band lies between.
    float lowUpTo = 250;
    float highFrom = 2500;
    // Seconds between two tries to open a source that failed or went away.
    float retryInterval = 1;
};
