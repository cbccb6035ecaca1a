// The controls a scene holds, and their values as numbers.
#include "sceneRows.h"

// Built once, at the first call. The pointers lead into the control table itself, so its rows must
// stay where they are.
const std::vector<const ControlRow*>& sceneRows() {
    static const std::vector<const ControlRow*> rows = [] {
        std::vector<const ControlRow*> held;
        for (const ControlRow& row : controlTable()) {
            // The kind must match its setting pointer, so a held row without a real or whole
            // setting is surely a switch; sceneToJson and sceneValue rely on that.
            const bool fader = (row.kind == ControlKind::Fader && row.realSetting) ||
                               (row.kind == ControlKind::TruncatedFader && row.wholeSetting);
            if (fader || isSwitch(row)) held.push_back(&row);
        }
        return held;
    }();
    return rows;
}

bool isSwitch(const ControlRow& row) { return row.kind == ControlKind::Button && row.switchSetting; }

float sceneValue(const ControlRow& row, const PerformerSettings& settings) {
    if (row.realSetting) return settings.*row.realSetting;
    if (row.wholeSetting) return static_cast<float>(settings.*row.wholeSetting);
    return settings.*row.switchSetting ? 1.0f : 0.0f;
}
