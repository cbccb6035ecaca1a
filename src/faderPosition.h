#pragma once

// The fader position that gives a setting: the control table's mapping turned round, exactly.

#include "SetupSettings.h"
#include "controlTable.h"

// The 0..1 position whose mapping through `row` (its range's upper end from `config` where the row says so) gives
// exactly `value` when some position gives it: a real fader's value itself, a truncated fader's whole number once
// truncated. A value the mapping cannot give (one saved under another upper end, say) comes back as near as the
// range's steps allow; a range of nothing gives its one value at 0.
float faderPositionFor(const ControlRow& row, const SetupSettings& config, float value);
