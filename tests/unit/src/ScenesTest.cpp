/*
 * Checks that Scenes reads its slots from a JSON file and writes them back unchanged. Each test
 * has a scratch folder of its own as data root, so load() and writeSaved() work on a file there.
 * save() changes just the slots in memory, and writeSaved() puts them on disk, so a test reads its
 * result back through a second Scenes. Problems in loading appear on standard error, which the
 * fixture captures; a failed write gives its reason in a string.
 */
#include "Scenes.h"
#include "SceneSupport.h"
#include "TestSupport.h"
#include "files/ofFileUtils.h"
#include "sceneFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Scenes read from and written to a data folder of their own.
class ScenesFile : public ::testing::Test {
protected:
    // The data root is a global setting, so each test must set it before its first load or save.
    void SetUp() override { ofSetDataPathRoot(folder_.path().string()); }

    std::string path() const { return folder_.file(Scenes::fileName); }

    // Replaces what the file held. The temporary stream closes at the end of the statement, so the
    // text is on disk before the next load.
    void write(const std::string& text) const { std::ofstream(path()) << text; }

    // A missing file reads as an empty string, the same as an empty one.
    std::string read(const std::string& name = Scenes::fileName) const {
        std::ifstream in(folder_.file(name));
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Loads the file into `scenes` and returns what it wrote on standard error.
    std::string load(Scenes& scenes) const {
        ::testing::internal::CaptureStderr();
        scenes.load();
        return ::testing::internal::GetCapturedStderr();
    }

    ScratchFolder folder_;
};

// A complete, valid scene. The broken cases are made from it by text replacement, so its spelling
// and spacing must keep matching the pieces they search for.
const char* const goodScene =
    R"({"/1/multifader1/1": 0.95, "/1/multifader1/2": 120, "/1/multifader1/3": 40.0, "/1/ringFader/1": 4,)"
    R"( "/1/ringFader/2": 6.5, "/1/ringFader/3": 12, "/link/1": 0.2, "/link/2": 0.3, "/toggleLink": true,)"
    R"( "/curvedLinks": false, "/brightness/1": 255.0, "/brightness/2": 128.0, "/brightness/3": 200.0})";

// The slot is text, not a number, so that keys such as "03" can be tried.
std::string withScene(const std::string& slot, const std::string& scene) {
    return R"({"scenes": {")" + slot + R"(": )" + scene + "}}";
}

// Changes the first match alone. If `from` does not occur, replace() throws, so a case that no
// longer fits the good scene fails loudly.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

}  // namespace

TEST_F(ScenesFile, AMissingFileGivesNoScenesSilently) {
    Scenes scenes;
    EXPECT_EQ(load(scenes), "");
    for (int slot = 1; slot <= Scenes::slotCount; ++slot) EXPECT_EQ(scenes.at(slot), nullptr);
    EXPECT_FALSE(std::filesystem::exists(path()));
}

TEST_F(ScenesFile, AGoodFileGivesItsScenes) {
    write(R"({"scenes": {"3": )" + std::string(goodScene) + R"(, "16": )" + goodScene + "}}");
    Scenes scenes;
    EXPECT_EQ(load(scenes), "");
    ASSERT_NE(scenes.at(3), nullptr);
    ASSERT_NE(scenes.at(16), nullptr);
    EXPECT_EQ(scenes.at(1), nullptr);
    EXPECT_EQ(scenes.at(3)->noiseFactor, 120);
    EXPECT_EQ(scenes.at(3)->lifeSpeed, 0.95f);
    EXPECT_EQ(scenes.at(3)->circleWidth, 6.5f);
    EXPECT_TRUE(scenes.at(3)->showLinks);
    EXPECT_FALSE(scenes.at(3)->curvedLinks);
    // Slots run from 1 to 16; asking for one outside that range gives null.
    EXPECT_EQ(scenes.at(0), nullptr);
    EXPECT_EQ(scenes.at(17), nullptr);
}

// One fault anywhere rejects the whole file: no slot is filled, a single line names the path and
// the problem, and the file keeps its text.
TEST_F(ScenesFile, ABrokenFileGivesOneLineNoScenesAndIsLeftAsItIs) {
    struct Case {
        std::string text, problem;
    };
    // The cases go from the file's syntax to its shape, its slot keys and the values in a scene.
    // 1e300 is a valid JSON number but too large for a float, and "03" is refused though it reads
    // as 3.
    const Case cases[] = {
        {"{\"scenes\": {\"3\": ", "parse error at line 1, column 18"},
        {"", "parse error"},
        {"[1, 2]", "no \"scenes\" object"},
        {R"({"scenes": []})", "no \"scenes\" object"},
        {withScene("0", goodScene), "\"0\" is not a slot from 1 to 16"},
        {withScene("17", goodScene), "\"17\" is not a slot from 1 to 16"},
        {withScene("03", goodScene), "\"03\" is not a slot from 1 to 16"},
        {withScene("3", "7"), "scene 3 is not an object"},
        {withScene("3", replaced(goodScene, R"("/link/2": 0.3, )", "")), "scene 3 has no /link/2"},
        {withScene("3", replaced(goodScene, "0.95", "\"fast\"")), "scene 3 /1/multifader1/1 is not a number a setting"},
        {withScene("3", replaced(goodScene, "0.95", "1e300")), "scene 3 /1/multifader1/1 is not a number a setting"},
        {withScene("3", replaced(goodScene, "120", "120.5")), "scene 3 /1/multifader1/2 is not a whole number"},
        {withScene("3", replaced(goodScene, R"("/1/ringFader/1": 4)", R"("/1/ringFader/1": 5000)")),
         "scene 3 /1/ringFader/1 is not a whole number in range"},
        {withScene("3", replaced(goodScene, "true", "1")), "scene 3 /toggleLink is not true or false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write(c.text);
        Scenes scenes;
        const std::string said = load(scenes);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(path()), std::string::npos) << said;
        EXPECT_NE(said.find(c.problem), std::string::npos) << said;
        for (int slot = 1; slot <= Scenes::slotCount; ++slot) EXPECT_EQ(scenes.at(slot), nullptr);
        EXPECT_EQ(read(), c.text);
    }
}

TEST_F(ScenesFile, SavedScenesComeBackBitForBit) {
    Scenes saved;
    load(saved);
    std::string error;
    saved.save(5, unusualScene());
    PerformerSettings other = unusualScene();
    // This is the float right after 1.05f, so a file written with too few digits would bring back
    // a different value.
    other.lifeSpeed = 1.0500001f;
    other.circleSpacing = -3;
    saved.save(16, other);
    EXPECT_FALSE(std::filesystem::exists(path())) << "written once a frame, not at each save";
    ASSERT_TRUE(saved.writeSaved(error)) << error;

    Scenes read;
    EXPECT_EQ(load(read), "");
    ASSERT_NE(read.at(5), nullptr);
    ASSERT_NE(read.at(16), nullptr);
    // Comparing the whole JSON text covers the controls that are not checked one by one below.
    EXPECT_EQ(scenesToJson(read.slots), scenesToJson(saved.slots));
    const PerformerSettings& five = *read.at(5);
    EXPECT_EQ(five.lifeSpeed, 0.9137f);
    EXPECT_EQ(five.zPos, 123.456f);
    EXPECT_EQ(five.circleWidth, 7.77f);
    EXPECT_EQ(five.linkAmpl, 0.0001f);
    EXPECT_EQ(five.linkBrightness, 254.99f);
    EXPECT_EQ(five.circleSpacing, 29);
    EXPECT_FALSE(five.showLinks);
    EXPECT_EQ(read.at(16)->lifeSpeed, 1.0500001f);
    EXPECT_EQ(read.at(16)->circleSpacing, -3);
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
        EXPECT_EQ(entry.path().filename(), Scenes::fileName) << "no temporary file is left";
    }
}

// The unreadable file is moved aside when there is something to write, not at load. Until then it
// stays in place under its own name.
TEST_F(ScenesFile, TheFirstSaveAfterABrokenFileKeepsItAside) {
    write("not json");
    Scenes scenes;
    load(scenes);
    std::string error;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(scenes.writeSaved(error)) << "nothing saved: nothing written";
    EXPECT_EQ(read(), "not json");
    scenes.save(2, unusualScene());
    ASSERT_TRUE(scenes.writeSaved(error)) << error;
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("scenes-unreadable.json"), std::string::npos);
    EXPECT_EQ(read("scenes-unreadable.json"), "not json");
    // A fresh object proves that slot 2 comes from the new file and not from memory.
    Scenes again;
    EXPECT_EQ(load(again), "");
    EXPECT_NE(again.at(2), nullptr);
}

TEST_F(ScenesFile, ASaveThatCannotWriteKeepsTheSceneAndSaysWhy) {
    // A folder under the file's name makes the write fail without changing any permissions.
    std::filesystem::create_directory(path());  // a folder where the file would go
    Scenes scenes;
    load(scenes);
    std::string error;
    scenes.save(1, unusualScene());
    EXPECT_FALSE(scenes.writeSaved(error));
    EXPECT_FALSE(error.empty());
    EXPECT_NE(scenes.at(1), nullptr);
    error.clear();
    // A failed write is not left pending, so true means that nothing went wrong in this call, not
    // that the scene is on disk.
    EXPECT_TRUE(scenes.writeSaved(error)) << "said once; the next save tries again";
}
