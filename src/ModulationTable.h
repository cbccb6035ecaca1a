#pragma once

// The modulation table: which signal moves which control, and how. Read from modulation.json in the data folder;
// with audio in and no table of the performer's, the defaults below.

#include "audio/ofAudioSettings.h"

#include <string>
#include <vector>

enum class ModulationSignal { Level, Low, Mid, High, Onset, Beat, Bar, Phase };

// How a signal's 0..1 is shaped before it is scaled.
enum class ModulationCurve { Linear, Squared, Root };

// One row: a signal moves a control. A fader is moved by amount × curve(signal) + offset, on its 0..1, added to
// the performer's own position and smoothed over `smoothing` seconds. A pulse (onset, beat, bar) on a button
// presses it, and on a pad spawns a ball there: at `x`, `y` (0..1), or anywhere when `randomPosition`.
struct ModulationRow {
    ModulationSignal signal = ModulationSignal::Level;
    std::string control;
    float amount = 1;
    float offset = 0;
    ModulationCurve curve = ModulationCurve::Linear;
    float smoothing = 0;
    bool randomPosition = true;
    float x = 0.5f, y = 0.5f;
};

struct ModulationTable {
    std::vector<ModulationRow> rows;
    // A modulated fader is sent only when its value moves by `step` (of its 0..1) or comes back to rest, and at
    // most once every `interval` seconds, so the console shows a few lines a second, not one a frame.
    float step = 1.0f / 32;
    float interval = 0.05f;
    // The signals' attack, release and ranges.
    ofAudioSettings audio;

    // Low band to ring brightness, level to link bend, onset to a spawn on pad 2 anywhere.
    static ModulationTable defaults();
    // Reads the table's JSON. A row that names an unknown signal or control, or a control the signal cannot
    // act on, is left out with its reason added to `faults`; false with `faults` when the text is no table.
    bool readJson(const std::string& text, std::vector<std::string>& faults);
    // Whether `signal` is a pulse (acts on buttons and pads) rather than a level.
    static bool isPulse(ModulationSignal signal);
};
