/*
 * Feeds setup files to testApp::readXmlSetup and checks the values it stores, the report it prints
 * on standard output and the warnings it prints on standard error. Each test has a data folder of
 * its own; within a test, the cases write config.xml anew and read it into a fresh application.
 * The tests run from a complete file, through odd but readable ones and files that cannot be read
 * at all, to files with a single element missing or wrong. The last group is made by editing the
 * complete file, so each warning can be traced to one change.
 */
#include "files/ofFileUtils.h"
#include "testApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

namespace {

// A data folder holding one config.xml, for one test.
class SetupFileTest : public ::testing::Test {
protected:
    // The folder's name holds the process id and the test's name, so tests running at the same
    // time in separate processes do not overwrite each other's file.
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("lumen-setup-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        ofSetDataPathRoot(folder_.string());
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Replaces what an earlier case wrote, since opening the stream empties the file. The
    // temporary stream closes at the end of the statement, so the text is on disk when the reader
    // opens it.
    void writeConfig(const std::string& text) { std::ofstream(folder_ / "config.xml") << text; }

    // Reads the setup file into `app` and returns what it printed on standard output.
    std::string read(testApp& app) { return readBoth(app).first; }
    // What it printed on standard output and on standard error.
    std::pair<std::string, std::string> readBoth(testApp& app) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // Runs only the reading step, not setup(). Both streams are being captured at this point,
        // and each capture has to be ended by its own call below before another can start.
        app.readXmlSetup();
        std::string err = ::testing::internal::GetCapturedStderr();
        return {::testing::internal::GetCapturedStdout(), err};
    }

    std::filesystem::path folder_;
};

// The numbers all differ, so a value stored under the wrong key is noticed. Another test finds and
// replaces pieces of this text, so a changed value or tag here must be changed in its search
// strings too.
const std::string fullConfig = R"(<config>
  <path>images</path><maxCircles>10</maxCircles><maxCircleWidth>20</maxCircleWidth>
  <maxCircleIncrease>30</maxCircleIncrease><minDistToLink>150</minDistToLink><maxDistToUnlink>220</maxDistToUnlink>
  <osc><receivePort>9002</receivePort><sendPort>9000</sendPort><sendIp>127.0.0.1</sendIp>
       <controlerIp>localhost</controlerIp><controlerPort>9001</controlerPort></osc>
  <screen><profondeurZ>200</profondeurZ></screen>
  <synth><nbSynthsForBalls>3</nbSynthsForBalls></synth>
  <textures><image>a.png</image><image>b.png</image><image>c.png</image><end/></textures>
</config>)";

}  // namespace

// Compares the whole report, so the order of its lines counts as well as their text. The limits on
// circles and the link distances do not appear in the report and are checked only through the
// config.
TEST_F(SetupFileTest, ReadsEveryKeyAndPrintsTheReport) {
    writeConfig(fullConfig);
    testApp app;
    const std::string stars(65, '*');
    const auto [out, err] = readBoth(app);
    // A complete file must give no warning at all.
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, "config.xml found\n" + stars + "\n\npath to Images :images\nreceivePort :9002\nsendPort :9000\n"
                         "sendAddress :127.0.0.1\noscControlerIP :localhost\noscControlerPort :9001\nprofZ :200\n"
                         "nbSynthsForBalls :3\nNB textures : 3\ntexture[0]a.png\ntexture[1]b.png\ntexture[2]c.png\n\n" +
                         stars + "\nXML files read, objects created\n");
    EXPECT_EQ(app.config.imagesPath, "images");
    EXPECT_EQ(app.config.maxCircles, 10);
    EXPECT_EQ(app.config.maxCircleWidth, 20);
    EXPECT_EQ(app.config.maxCircleIncrease, 30);
    EXPECT_EQ(app.config.minDistToLink, 150);
    EXPECT_EQ(app.config.maxDistToUnlink, 220);
    EXPECT_EQ(app.config.receivePort, 9002);
    EXPECT_EQ(app.config.sendPort, 9000);
    EXPECT_EQ(app.config.controlerIp, "localhost");
    EXPECT_EQ(app.config.profondeurZ, 200);
    EXPECT_EQ(app.config.nbSynthsForBalls, 3);

    read(app);  // a second reading appends the names again
    EXPECT_EQ(app.config.textureNames,
              (std::vector<std::string>{"a.png", "b.png", "c.png", "a.png", "b.png", "c.png"}));
}

// Pins down how unusual but readable files are taken. Keys a case leaves out are expected as 0, so
// each row also shows that a missing key does not pick up another key's value.
TEST_F(SetupFileTest, EdgeCasesOfTheFile) {
    struct Case {
        const char* name;
        std::string config;
        std::vector<std::string> names;
        // Looked for anywhere in the report, so a case need not spell out the lines it is not
        // about.
        const char* reportLine;
        int sendPort, profondeurZ, nbSynths;
    };
    // The expected texture count is the number of elements under textures less one. Images a, b
    // and c give 2, so c is not loaded; a, x and b also give 2, and the names are then the first
    // two images, a and b. An empty section gives -1. The complete file above has three images and
    // an end element, hence 3.
    const Case cases[] = {
        {"three images and nothing else take two",
         "<c><textures><image>a</image><image>b</image><image>c</image></textures></c>",
         {"a", "b"},
         "NB textures : 2\n",
         0,
         0,
         0},
        {"another element closes the list",
         "<c><textures><image>a</image><x/><image>b</image></textures></c>",
         {"a", "b"},
         "NB textures : 2\n",
         0,
         0,
         0},
        {"empty textures", "<c><textures/></c>", {}, "NB textures : -1\n", 0, 0, 0},
        {"first of a repeated key counts",
         "<c><osc><sendPort>1</sendPort><sendPort>2</sendPort></osc></c>",
         {},
         "sendPort :1\n",
         1,
         0,
         0},
        {"absent key reads 0", "<c><osc><receivePort>0</receivePort></osc></c>", {}, "sendPort :0\n", 0, 0, 0},
        {"integers are the number the text begins with",
         "<c><osc><sendPort> 12ab</sendPort></osc><screen><profondeurZ>abc</profondeurZ></screen></c>",
         {},
         "profZ :0\n",
         12,
         0,
         0},
        {"huge integers are clamped",
         "<c><screen><profondeurZ>99999999999999</profondeurZ></screen></c>",
         {},
         "profZ :2147483647\n",
         0,
         2147483647,
         0},
        {"text is not trimmed",
         "<c><textures><image> a b </image><end/></textures></c>",
         {" a b "},
         "texture[0] a b \n",
         0,
         0,
         0},
        {"a missing section leaves the next lookups where they were",
         "<c><osc><sendPort>5</sendPort></osc><synth><nbSynthsForBalls>4</nbSynthsForBalls></synth></c>",
         {},
         "nbSynthsForBalls :4\n",
         5,
         0,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeConfig(c.config);
        // A new application for each case, because reading appends to textureNames and an earlier
        // case's names would otherwise stay in the list.
        testApp app;
        const std::string report = read(app);
        EXPECT_NE(report.find(c.reportLine), std::string::npos) << report;
        EXPECT_EQ(app.config.textureNames, c.names);
        EXPECT_EQ(app.config.sendPort, c.sendPort);
        EXPECT_EQ(app.config.profondeurZ, c.profondeurZ);
        EXPECT_EQ(app.config.nbSynthsForBalls, c.nbSynths);
    }
}

// When the file cannot be used, the reader must touch nothing but the receive port: one line on
// standard error says why, and the other settings keep the values they had.
TEST_F(SetupFileTest, MissingUnreadableOrMalformedFileKeepsTheValuesAndListensOn8000) {
    const std::string path = (folder_ / "config.xml").string();
    const std::string stars(65, '*');
    struct Case {
        const char* name;
        const char* config;  // nullptr: no file
        std::string out;     // the whole of standard output
        std::string err;     // the start of standard error's one line
    };
    const std::string found = "config.xml found\n" + stars + "\n\n";
    // Only the start of the message is fixed here, since what follows can be the XML parser's own
    // wording.
    const std::string cannotRead = "[error] config.xml: cannot read " + path + ": ";
    // A missing file gives a warning and its own line on standard output. The others are found, so
    // the heading is printed first, and the error comes only when their content is refused.
    const Case cases[] = {
        {"missing", nullptr, "no config.xml file, default receive port : 8000\n",
         "[warning] config.xml: no file " + path + ", listening on the default port 8000\n"},
        {"not well-formed", "<config><osc></config>", found, cannotRead},
        {"comment before the root", "<!-- x --><config/>", found,
         cannotRead + "the root element is not the document's first node, listening on the default port 8000\n"},
        {"doctype before the root", "<!DOCTYPE config><config/>", found, cannotRead + "the root element"},
        {"external entity", "<!DOCTYPE c [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><c><path>&x;</path></c>", found,
         cannotRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file of the case before is still there. Removing it first makes the case without a
        // file a true one; removing a file that does not exist is not an error.
        std::filesystem::remove(folder_ / "config.xml");
        if (c.config) writeConfig(c.config);
        testApp app;
        // These marks differ from anything in the files, so finding them afterwards shows that the
        // reader did not clear or overwrite the config.
        app.config.sendIp = "kept";
        app.config.textureNames = {"kept.png"};
        const auto [out, err] = readBoth(app);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err.rfind(c.err, 0), 0u) << err;
        // One newline in all means one line of message, however much the parser has to say.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(app.config.receivePort, 8000);
        EXPECT_EQ(app.config.sendIp, "kept");
        EXPECT_EQ(app.config.textureNames, std::vector<std::string>{"kept.png"});
    }
}

// A file that reads but lacks an element, or gives one that is not an integer: one line on standard error
// names it and the value used, and standard output keeps its lines as they are.
TEST_F(SetupFileTest, MissingOrMisspelledElementsAreNamedOnStandardError) {
    const std::string complete = fullConfig;
    // Changes the first place where the text occurs and leaves the complete file as it was. The
    // text must be present: if find fails, replace throws std::out_of_range. Search strings ending
    // in "<" take in the whole value, so "<sendPort>9000<" cannot match a longer number.
    const auto replaced = [&complete](const std::string& from, const std::string& to) {
        std::string text = complete;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* name;
        std::string config;
        std::string err;  // the whole of standard error
        const char* reportLine;
        // The port the application ends up with, which can differ from the one in the report line.
        int receivePort;
    };
    const std::string warning = "[warning] config.xml: ";
    // The report shows the number as read, before the fallback: "90O2" begins with 90, so it
    // prints 90 while the port used is 8000. Ports 0 and 65536 lie just outside the range, and
    // 65535 with spaces and line breaks around it is accepted silently. A missing section gets one
    // line for itself and one for its element, except textures, which gets only its own. The added
    // controller is number 0 in the warning but 1 in the report.
    const Case cases[] = {
        {"receive port with a typo", replaced("<receivePort>9002<", "<receivePort>90O2<"),
         warning + "osc/receivePort \"90O2\" is not an integer, using 8000\n", "receivePort :90\n", 8000},
        {"receive port misspelled", replaced("<receivePort>9002</receivePort>", "<recievePort>9002</recievePort>"),
         warning + "osc/receivePort is missing, using 8000\n", "receivePort :0\n", 8000},
        {"receive port 0", replaced("<receivePort>9002<", "<receivePort>0<"),
         warning + "osc/receivePort 0 is not a port (1..65535), using 8000\n", "receivePort :0\n", 8000},
        {"receive port too high", replaced("<receivePort>9002<", "<receivePort>65536<"),
         warning + "osc/receivePort 65536 is not a port (1..65535), using 8000\n", "receivePort :65536\n", 8000},
        {"receive port 65535, spaces around it", replaced("<receivePort>9002<", "<receivePort>\n 65535 \n<"), "",
         "receivePort :65535\n", 65535},
        {"a setting misspelled", replaced("<profondeurZ>200</profondeurZ>", "<profondeur>200</profondeur>"),
         warning + "screen/profondeurZ is missing, using 0\n", "profZ :0\n", 9002},
        {"a setting not an integer", replaced("<maxCircles>10<", "<maxCircles>ten<"),
         warning + "maxCircles \"ten\" is not an integer, using 0\n", "path to Images :images\n", 9002},
        {"a setting beyond the int range", replaced("<sendPort>9000<", "<sendPort>99999999999<"),
         warning + "osc/sendPort \"99999999999\" is not an integer, using 2147483647\n", "sendPort :2147483647\n",
         9002},
        {"an address missing", replaced("<sendIp>127.0.0.1</sendIp>", ""),
         warning + "osc/sendIp is missing, using \"\"\n", "sendAddress :\n", 9002},
        {"a section missing", replaced("<synth><nbSynthsForBalls>3</nbSynthsForBalls></synth>", ""),
         warning + "no synth section\n" + warning + "synth/nbSynthsForBalls is missing, using 0\n",
         "nbSynthsForBalls :0\n", 9002},
        {"no textures section",
         replaced("<textures><image>a.png</image><image>b.png</image><image>c.png</image><end/>"
                  "</textures>",
                  ""),
         warning + "no textures section\n", "NB textures : -1\n", 9002},
        {"a controller without its port", replaced("</osc>", "<controler><ip>10.0.0.2</ip></controler></osc>"),
         warning + "osc/controler[0]/port is missing, using 0\n", "oscControler[1] :10.0.0.2:0\n", 9002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeConfig(c.config);
        testApp app;
        const auto [out, err] = readBoth(app);
        // Compared whole, so a second warning caused by the same change would fail the case.
        EXPECT_EQ(err, c.err);
        EXPECT_NE(out.find(c.reportLine), std::string::npos) << out;
        // The closing line shows that the reader went on to the end of the file after its warning.
        EXPECT_NE(out.find("XML files read, objects created"), std::string::npos) << out;
        EXPECT_EQ(app.config.receivePort, c.receivePort);
    }
}
