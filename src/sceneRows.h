#pragma once

// The controls a scene holds: every fader and every switch of the control table.

#include "controlTable.h"

#include <vector>

// The control table's faders (real and truncated) and its switches (buttons that flip a setting), in table order.
// The camera's rows are left out: its switch puts the view back to its start and stops the flight, and its steps
// build up a flight, so a scene that carried them would throw the audience's view about.
const std::vector<const ControlRow*>& sceneRows();

bool isSwitch(const ControlRow& row);

// The row's setting in `settings`, as a number (a switch is 0 or 1).
float sceneValue(const ControlRow& row, const PerformerSettings& settings);
