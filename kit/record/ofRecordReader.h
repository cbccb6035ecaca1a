#pragma once

#include "record/ofRecordFormat.h"

#include <optional>
#include <string>

// Reads the recording at `path` for a replay. Each damaged line is reported on standard error with its number
// and skipped; a recording cut short is reported once and read up to its last complete frame. Nothing, with
// the reason in `error`, when the file is not a recording this program can
// read: unreadable, of another kind, or of a newer format version (the caller then exits with status 2).
std::optional<ofRecordedRun> ofReadRecording(const std::string& path, std::string& error);
