// The control table's fader mapping turned round: the position whose mapping lands exactly on a value.
#include "faderPosition.h"

namespace {

// A truncated fader aims at the middle of its whole number's span, which truncation keeps whatever the rounding.
float aimFor(const ControlRow& row, float value) {
    if (row.kind != ControlKind::TruncatedFader || value == 0) return value;
    return value + (value > 0 ? 0.5f : -0.5f);
}

}  // namespace

// The mapping is position · (high − low) + low in single precision, and for any value it gives, this division
// comes back to a position that gives it again (the unit test sweeps every fader's range).
float faderPositionFor(const ControlRow& row, const SetupSettings& config, float value) {
    const float high = controlHigh(row, config);
    if (high == row.low) return 0;
    return (aimFor(row, value) - row.low) / (high - row.low);
}
