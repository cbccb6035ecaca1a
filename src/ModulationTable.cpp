// The modulation table's JSON and its defaults.
#include "ModulationTable.h"

#include "controlTable.h"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

namespace {

using json = nlohmann::json;

// The count has to match the entries: a larger one would leave null names for lookUp to compare.
constexpr std::array<std::pair<const char*, ModulationSignal>, 8> signalNames{{
    {"level", ModulationSignal::Level},
    {"low", ModulationSignal::Low},
    {"mid", ModulationSignal::Mid},
    {"high", ModulationSignal::High},
    {"onset", ModulationSignal::Onset},
    {"beat", ModulationSignal::Beat},
    {"bar", ModulationSignal::Bar},
    {"phase", ModulationSignal::Phase},
}};

constexpr std::array<std::pair<const char*, ModulationCurve>, 3> curveNames{{
    {"linear", ModulationCurve::Linear},
    {"squared", ModulationCurve::Squared},
    {"root", ModulationCurve::Root},
}};

// Matches the exact spelling, capitals included, and leaves `value` untouched when nothing
// matches.
template <typename Names, typename Value>
bool lookUp(const Names& names, const std::string& name, Value& value) {
    for (const auto& [text, named] : names) {
        if (name == text) {
            value = named;
            return true;
        }
    }
    return false;
}

// Faders take any signal; buttons and pads take pulses.
std::string faultOf(const ModulationRow& row) {
    const ControlRow* control = findControl(row.control);
    if (!control) return "no control answers " + row.control;
    if (control->kind == ControlKind::Fader) return "";
    const bool pressable = control->kind == ControlKind::Button || control->kind == ControlKind::Spawn ||
                           (control->kind == ControlKind::Named && control->onSurface &&
                            control->widget == ofWebWidget::Button);
    if (!pressable) return row.control + " is no fader, button or pad";
    // Modulation counts no presses for a level or the phase, so such a row would never act.
    if (!ModulationTable::isPulse(row.signal)) return row.control + " takes only onset, beat or bar";
    return "";
}

// Throws for a missing signal or control, an unknown name or a value of the wrong type; readJson
// catches that for each row. Optional fields that are absent keep the row's defaults.
ModulationRow rowFrom(const json& entry) {
    ModulationRow row;
    if (!lookUp(signalNames, entry.at("signal").get<std::string>(), row.signal)) {
        throw std::invalid_argument("unknown signal " + entry.at("signal").get<std::string>());
    }
    row.control = entry.at("control").get<std::string>();
    row.amount = entry.value("amount", row.amount);
    row.offset = entry.value("offset", row.offset);
    row.smoothing = entry.value("smoothing", row.smoothing);
    if (entry.contains("curve") && !lookUp(curveNames, entry.at("curve").get<std::string>(), row.curve)) {
        throw std::invalid_argument("unknown curve " + entry.at("curve").get<std::string>());
    }
    // Anything but an array leaves the position random. [0.25, 0.75] gives x 0.25 and y 0.75, and
    // an array with a single number throws, which drops the row.
    if (entry.contains("position") && entry.at("position").is_array()) {
        row.randomPosition = false;
        row.x = entry.at("position").at(0).get<float>();
        row.y = entry.at("position").at(1).get<float>();
    }
    return row;
}

// An absent envelope or time keeps the value already in `times`, so a table can set just one
// attack.
void readEnvelope(const json& signals, const char* name, ofEnvelopeTimes& times) {
    if (!signals.contains(name)) return;
    const json& entry = signals.at(name);
    times.attack = entry.value("attack", times.attack);
    times.release = entry.value("release", times.release);
}

}  // namespace

ModulationTable ModulationTable::defaults() {
    ModulationTable table;
    ModulationRow rings;
    rings.signal = ModulationSignal::Low;
    rings.control = "/brightness/3";
    rings.amount = 0.6f;
    rings.smoothing = 0.03f;
    ModulationRow links;
    links.signal = ModulationSignal::Level;
    links.control = "/link/1";
    links.amount = 0.5f;
    links.curve = ModulationCurve::Squared;
    links.smoothing = 0.05f;
    ModulationRow spawn;
    spawn.signal = ModulationSignal::Onset;
    spawn.control = "/pad/2";
    table.rows = {rings, links, spawn};
    return table;
}

bool ModulationTable::readJson(const std::string& text, std::vector<std::string>& faults) {
    try {
        const json document = json::parse(text);
        // The table is changed in place from here on, so a later failure leaves new settings
        // behind and the caller must discard the table.
        step = document.value("step", step);
        interval = document.value("interval", interval);
        if (document.contains("signals")) {
            const json& signals = document.at("signals");
            readEnvelope(signals, "level", audio.level);
            readEnvelope(signals, "low", audio.low);
            readEnvelope(signals, "mid", audio.mid);
            readEnvelope(signals, "high", audio.high);
            readEnvelope(signals, "onset", audio.onset);
        }
        rows.clear();
        // Counts left-out rows too, so a fault's number is the row's place in the file, from 1.
        int number = 0;
        for (const json& entry : document.at("modulations")) {
            ++number;
            // A throw ends only its own row; without this inner try, one bad row would reject the
            // whole table.
            try {
                ModulationRow row = rowFrom(entry);
                if (const std::string fault = faultOf(row); !fault.empty()) {
                    faults.push_back("row " + std::to_string(number) + ": " + fault);
                } else {
                    rows.push_back(std::move(row));
                }
            } catch (const std::exception& error) {
                faults.push_back("row " + std::to_string(number) + ": " + error.what());
            }
        }
        // True even when no row was kept: the table is then empty, and the defaults do not step
        // in.
        return true;
    } catch (const std::exception& error) {
        faults.push_back(error.what());
        return false;
    }
}

// Has to name the same signals as Modulation::pulses, which counts their events; faultOf lets just
// these act on buttons and pads.
bool ModulationTable::isPulse(ModulationSignal signal) {
    return signal == ModulationSignal::Onset || signal == ModulationSignal::Beat || signal == ModulationSignal::Bar;
}
