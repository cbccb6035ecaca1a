// scenes.json, read and written with nlohmann-json:
//   {"scenes": {"3": {"/1/multifader1/1": 0.95, "/1/multifader1/2": 120, ..., "/toggleLink": true}}}
#include "sceneFile.h"

#include "sceneRows.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace {

using nlohmann::json;

// Tests the setting pointers in the same order as controlFromJson, so each value is written as the
// kind that will be asked for on reading. A float is widened to a double here, and get<float>
// gives back the same float.
json sceneToJson(const PerformerSettings& scene) {
    json controls = json::object();
    for (const ControlRow* row : sceneRows()) {
        if (row->realSetting) controls[row->address] = scene.*row->realSetting;
        else if (row->wholeSetting) controls[row->address] = scene.*row->wholeSetting;
        else controls[row->address] = scene.*row->switchSetting;
    }
    return controls;
}

// One control of a scene into `scene`; false with the reason when its value is not of its kind.
bool controlFromJson(const ControlRow& row, const json& value, PerformerSettings& scene, std::string& error) {
    if (row.realSetting) {
        // is_number comes first because get<double> throws on text or an object, and
        // scenesFromJson catches parse errors only. The size is checked as a double, before
        // narrowing: 1e39 is finite there but too large for a float.
        if (!value.is_number() || !std::isfinite(value.get<double>()) ||
            std::fabs(value.get<double>()) > std::numeric_limits<float>::max()) {
            error = "is not a number a setting can hold";
            return false;
        }
        scene.*row.realSetting = value.get<float>();
    } else if (row.wholeSetting) {
        // 120.0 is refused, since its JSON type is a float. Comparing as doubles keeps a huge
        // integer from wrapping into the range when it is cut to an int.
        if (!value.is_number_integer() || value.get<double>() < row.least || value.get<double>() > row.most) {
            error = "is not a whole number in range";
            return false;
        }
        scene.*row.wholeSetting = value.get<int>();
    } else {
        if (!value.is_boolean()) {
            error = "is not true or false";
            return false;
        }
        scene.*row.switchSetting = value.get<bool>();
    }
    return true;
}

// Goes by the rows, not by the object's keys: a missing control fails the scene, while an unknown
// key is ignored. On a fault `scene` may be partly filled, so the caller must drop it.
bool sceneFromJson(const json& controls, PerformerSettings& scene, std::string& error) {
    if (!controls.is_object()) {
        error = "is not an object";
        return false;
    }
    for (const ControlRow* row : sceneRows()) {
        const auto found = controls.find(row->address);
        if (found == controls.end()) {
            error = "has no " + row->address;
            return false;
        }
        std::string why;
        if (!controlFromJson(*row, *found, scene, why)) {
            error = row->address + " " + why;
            return false;
        }
    }
    return true;
}

// The slot a key names, 0 when it names none.
int slotOf(const std::string& key) {
    // With one or two digits guaranteed, stoi cannot throw.
    if (key.empty() || key.size() > 2 || key.find_first_not_of("0123456789") != std::string::npos) return 0;
    const int slot = std::stoi(key);
    // Comparing the text again refuses "03", which would otherwise name the same slot as "3".
    return Scenes::isSlot(slot) && std::to_string(slot) == key ? slot : 0;
}

bool slotsFromJson(const json& document, SceneSlots& slots, std::string& error) {
    const auto scenes = document.is_object() ? document.find("scenes") : document.end();
    if (scenes == document.end() || !scenes->is_object()) {
        error = "no \"scenes\" object";
        return false;
    }
    for (const auto& [key, controls] : scenes->items()) {
        const int slot = slotOf(key);
        if (!slot) {
            error = "\"" + key + "\" is not a slot from 1 to 16";
            return false;
        }
        // A new one for each slot, so nothing carries over from the scene read before.
        PerformerSettings scene;
        std::string why;
        if (!sceneFromJson(controls, scene, why)) {
            error = "scene " + key + " " + why;
            return false;
        }
        // Slots count from 1 and the array from 0, so "3" fills slots[2].
        slots[slot - 1] = scene;
    }
    return true;
}

// nlohmann's message without its "[json.exception.parse_error.101] " tag.
std::string parseProblem(const json::parse_error& fault) {
    const std::string text = fault.what();
    const auto tagEnd = text.find("] ");
    return tagEnd == std::string::npos ? text : text.substr(tagEnd + 2);
}

}  // namespace

// Empty slots get no key, so reading the text back leaves them empty.
std::string scenesToJson(const SceneSlots& slots) {
    json scenes = json::object();
    for (int slot = 1; slot <= Scenes::slotCount; ++slot) {
        if (slots[slot - 1]) scenes[std::to_string(slot)] = sceneToJson(*slots[slot - 1]);
    }
    return json{{"scenes", scenes}}.dump(2) + "\n";
}

bool scenesFromJson(const std::string& text, SceneSlots& slots, std::string& error) {
    slots = {};
    json document;
    try {
        document = json::parse(text);
    } catch (const json::parse_error& fault) {
        error = parseProblem(fault);
        return false;
    }
    if (slotsFromJson(document, slots, error)) return true;
    // Scenes read before the faulty one are already in `slots`; clearing again keeps a bad file
    // from being half loaded.
    slots = {};
    return false;
}
