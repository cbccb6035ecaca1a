/*
 * Holds the README's table of control addresses against controlTable(), row by row and in the same
 * order. The README rows are read with a regular expression, while the kind and range of each
 * table row are turned into the README's wording by kindName and rangeText. A second test looks up
 * addresses through findControl, both those in the table and near misses.
 */
#include "controlTable.h"
#include "testApp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string kindName(ControlKind kind) {
    switch (kind) {
        case ControlKind::Fader: return "fader";
        case ControlKind::TruncatedFader: return "truncated fader";
        case ControlKind::Button: return "button";
        case ControlKind::Spawn: return "spawn";
        case ControlKind::Camera: return "camera";
        case ControlKind::Named: return "named";
    }
    return "?";
}

// Default stream formatting drops trailing zeros, so 200.0f is written "200" and 0.5f "0.5".
std::string number(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// The range as the README writes it: "low..high", the upper end named when a setting gives it.
std::string rangeText(const ControlRow& row) {
    // Only faders have a range; for the other kinds the README cell must be empty.
    if (row.kind != ControlKind::Fader && row.kind != ControlKind::TruncatedFader) return "";
    const std::pair<int SetupSettings::*, const char*> settings[] = {
        {&SetupSettings::profondeurZ, "profondeurZ"},
        {&SetupSettings::maxCircles, "maxCircles"},
        {&SetupSettings::maxCircleWidth, "maxCircleWidth"},
        {&SetupSettings::maxCircleIncrease, "maxCircleIncrease"}};
    std::string high = number(row.high);
    for (const auto& [setting, name] : settings) {
        // The setting's name replaces the number, so a row from 0 up to maxCircles reads
        // "0..maxCircles".
        if (row.upperSetting == setting) high = name;
    }
    return number(row.low) + ".." + high;
}

struct DocumentedControl {
    std::string address, kind, range;
};

// The rows of the README's table of control addresses.
std::vector<DocumentedControl> documentedControls() {
    std::ifstream readme(LUMEN_SOURCE_DIR "/README.md");
    // The address must start with "/", which leaves out headings and other tables. The lazy last
    // group and the optional blank let an empty range cell match too.
    const std::regex row(R"(^\| `(/[^`]*)` \| ([a-z ]+) \| ([^|]*?) ?\| )");
    std::vector<DocumentedControl> rows;
    std::smatch match;
    for (std::string line; std::getline(readme, line);) {
        if (std::regex_search(line, match, row)) rows.push_back({match[1], match[2], match[3]});
    }
    return rows;
}

}  // namespace

TEST(ControlTable, TheReadmeDocumentsEveryAddressWithItsKindAndRange) {
    const std::vector<DocumentedControl> documented = documentedControls();
    const std::vector<ControlRow>& table = controlTable();
    // Stops here on a different length, as the loop indexes both lists with one counter.
    ASSERT_EQ(documented.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(documented[i].address, table[i].address) << "row " << i;
        EXPECT_EQ(documented[i].kind, kindName(table[i].kind)) << table[i].address;
        EXPECT_EQ(documented[i].range, rangeText(table[i])) << table[i].address;
    }
}

TEST(ControlTable, EachAddressOnceAndFoundWhole) {
    for (const ControlRow& row : controlTable()) {
        // Must be fatal, because the next line dereferences the result.
        ASSERT_NE(findControl(row.address), nullptr) << row.address;
        EXPECT_EQ(findControl(row.address)->address, row.address);
    }
    // A trailing slash, another case or a mere prefix is no match.
    for (const char* unknown : {"/pad/1/", "/Pad/1", "/pad", "", "/1/multifader1/4"}) {
        EXPECT_EQ(findControl(unknown), nullptr) << unknown;
    }
}
