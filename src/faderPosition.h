#pragma once

// The fader position that gives a setting: the control table's mapping turned round, exactly.

#include "SetupSettings.h"
#include "controlTable.h"

// The 0..1 position whose mapping through `row` (its range's upper end from `config` where the row says so) gives
// exactly `value`: a real fader's value itself, a truncated fader's whole number once truncated. Where no position
// gives it (a range of nothing, a value finer than the range's steps), the nearest the mapping gives.
float faderPositionFor(const ControlRow& row, const SetupSettings& config, float value);
