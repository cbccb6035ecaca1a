#include "files/ofFileUtils.h"
#include "testApp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// A data folder holding one config.xml, for one test.
class SetupFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("lumen-setup-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        ofSetDataPathRoot(folder_.string());
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void writeConfig(const std::string& text) { std::ofstream(folder_ / "config.xml") << text; }

    // Reads the setup file into `app` and returns what it printed.
    std::string read(testApp& app) {
        ::testing::internal::CaptureStdout();
        app.readXmlSetup();
        return ::testing::internal::GetCapturedStdout();
    }

    std::filesystem::path folder_;
};

const std::string fullConfig = R"(<config>
  <path>images</path><maxCircles>10</maxCircles><maxCircleWidth>20</maxCircleWidth>
  <maxCircleIncrease>30</maxCircleIncrease><minDistToLink>150</minDistToLink><maxDistToUnlink>220</maxDistToUnlink>
  <osc><receivePort>0</receivePort><sendPort>9000</sendPort><sendIp>127.0.0.1</sendIp>
       <controlerIp>localhost</controlerIp><controlerPort>9001</controlerPort></osc>
  <screen><profondeurZ>200</profondeurZ></screen>
  <synth><nbSynthsForBalls>3</nbSynthsForBalls></synth>
  <textures><image>a.png</image><image>b.png</image><image>c.png</image><end/></textures>
</config>)";

}  // namespace

TEST_F(SetupFileTest, ReadsEveryKeyAndPrintsTheReport) {
    writeConfig(fullConfig);
    testApp app;
    const std::string stars(65, '*');
    EXPECT_EQ(read(app), "config.xml found\n" + stars + "\n\npath to Images :images\nreceivePort :0\nsendPort :9000\n"
                         "sendAddress :127.0.0.1\noscControlerIP :localhost\noscControlerPort :9001\nprofZ :200\n"
                         "nbSynthsForBalls :3\nNB textures : 3\ntexture[0]a.png\ntexture[1]b.png\ntexture[2]c.png\n\n" +
                         stars + "\nXML files read, objects created\n");
    EXPECT_EQ(app.imagesPath, "images");
    EXPECT_EQ(app.maxCircles, 10);
    EXPECT_EQ(app.maxCircleWidth, 20);
    EXPECT_EQ(app.maxCircleIncrease, 30);
    EXPECT_EQ(app.minDistToLink, 150);
    EXPECT_EQ(app.maxDistToUnlink, 220);
    EXPECT_EQ(app.sendPort, 9000);
    EXPECT_EQ(app.controlerIp, "localhost");
    EXPECT_EQ(app.profondeurZ, 200);
    EXPECT_EQ(app.nbSynthsForBalls, 3);

    read(app);  // a second reading appends the names again
    EXPECT_EQ(app.textureNames, (std::vector<std::string>{"a.png", "b.png", "c.png", "a.png", "b.png", "c.png"}));
}

TEST_F(SetupFileTest, EdgeCasesOfTheFile) {
    struct Case {
        const char* name;
        std::string config;
        std::vector<std::string> names;
        const char* reportLine;
        int sendPort, profondeurZ, nbSynths;
    };
    const Case cases[] = {
        {"three images and nothing else take two", "<c><textures><image>a</image><image>b</image><image>c</image></textures></c>",
         {"a", "b"}, "NB textures : 2\n", 0, 0, 0},
        {"another element closes the list", "<c><textures><image>a</image><x/><image>b</image></textures></c>",
         {"a", "b"}, "NB textures : 2\n", 0, 0, 0},
        {"empty textures", "<c><textures/></c>", {}, "NB textures : -1\n", 0, 0, 0},
        {"first of a repeated key counts", "<c><osc><sendPort>1</sendPort><sendPort>2</sendPort></osc></c>", {},
         "sendPort :1\n", 1, 0, 0},
        {"absent key reads 0", "<c><osc><receivePort>0</receivePort></osc></c>", {}, "sendPort :0\n", 0, 0, 0},
        {"integers are the number the text begins with",
         "<c><osc><sendPort> 12ab</sendPort></osc><screen><profondeurZ>abc</profondeurZ></screen></c>", {},
         "profZ :0\n", 12, 0, 0},
        {"huge integers are clamped", "<c><screen><profondeurZ>99999999999999</profondeurZ></screen></c>", {},
         "profZ :2147483647\n", 0, 2147483647, 0},
        {"text is not trimmed", "<c><textures><image> a b </image><end/></textures></c>", {" a b "},
         "texture[0] a b \n", 0, 0, 0},
        {"a missing section leaves the next lookups where they were",
         "<c><osc><sendPort>5</sendPort></osc><synth><nbSynthsForBalls>4</nbSynthsForBalls></synth></c>", {},
         "nbSynthsForBalls :4\n", 5, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeConfig(c.config);
        testApp app;
        const std::string report = read(app);
        EXPECT_NE(report.find(c.reportLine), std::string::npos) << report;
        EXPECT_EQ(app.textureNames, c.names);
        EXPECT_EQ(app.sendPort, c.sendPort);
        EXPECT_EQ(app.profondeurZ, c.profondeurZ);
        EXPECT_EQ(app.nbSynthsForBalls, c.nbSynths);
    }
}

TEST_F(SetupFileTest, MissingUnreadableOrMalformedFileKeepsTheValuesAndListensOn8000) {
    struct Case {
        const char* name;
        const char* config;  // nullptr: no file
        const char* line;
    };
    const Case cases[] = {
        {"missing", nullptr, "no config.xml file, default receive port : 8000\n"},
        {"not well-formed", "<config><osc></config>", "default receive port : 8000\n"},
        {"comment before the root", "<!-- x --><config/>", "root element is not the document's first node"},
        {"doctype before the root", "<!DOCTYPE config><config/>", "root element is not the document's first node"},
        {"external entity", "<!DOCTYPE c [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><c><path>&x;</path></c>",
         "default receive port : 8000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder_ / "config.xml");
        if (c.config) writeConfig(c.config);
        testApp app;
        app.sendIp = "kept";
        app.textureNames = {"kept.png"};
        const std::string report = read(app);
        EXPECT_NE(report.find(c.line), std::string::npos) << report;
        EXPECT_EQ(report.find("XML files read"), std::string::npos);
        EXPECT_EQ(app.receivePort, 8000);
        EXPECT_EQ(app.sendIp, "kept");
        EXPECT_EQ(app.textureNames, std::vector<std::string>{"kept.png"});
    }
}
