// The setup file read into the settings.
#include "testApp.h"

#include "base/ofLog.h"
#include "files/ofFileUtils.h"
#include "files/ofXml.h"

#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const setupFileName = "config.xml";
const char* const starLine = "*****************************************************************";
// Where the instrument listens when the file gives no port a controller could find.
constexpr int defaultReceivePort = 8000;

// An integer element as the kit reads it (the number its text begins with, 0 when there is none) and, when the
// element is missing or its text is not wholly an integer, what is wrong with it.
struct IntegerRead {
    int value = 0;
    std::string fault;
};

// Whether `text` is one decimal integer of the int range, with nothing but spaces around it.
bool isInteger(const std::string& text) {
    std::istringstream in(text);
    int value = 0;
    return (in >> value) && (in >> std::ws).eof();
}

IntegerRead readInteger(const ofXml& xml, const std::string& name) {
    IntegerRead read{xml.getIntValue(name), ""};
    if (!xml.exists(name)) read.fault = "is missing";
    else if (!isInteger(xml.getValue(name))) read.fault = "\"" + xml.getValue(name) + "\" is not an integer";
    return read;
}

// One line naming the element by its path in the file, what is wrong with it and the value used instead.
void reportElement(const std::string& path, const std::string& fault, const std::string& used) {
    ofLogWarning(setupFileName) << path << " " << fault << ", using " << used;
}

// An integer setting: the value read is the value used, as the file's format says of absent keys.
int readSetting(const ofXml& xml, const std::string& section, const std::string& name) {
    const IntegerRead read = readInteger(xml, name);
    if (!read.fault.empty()) reportElement(section + name, read.fault, std::to_string(read.value));
    return read.value;
}

std::string readText(const ofXml& xml, const std::string& section, const std::string& name) {
    if (!xml.exists(name)) reportElement(section + name, "is missing", "\"\"");
    return xml.getValue(name);
}

// Optional: a file without it quantises nothing; a value other than 0, 1 or 2 is named and taken as 0.
int readQuantise(const ofXml& xml) {
    if (!xml.exists("quantise")) return 0;
    const IntegerRead read = readInteger(xml, "quantise");
    if (read.fault.empty() && read.value >= 0 && read.value <= 2) return read.value;
    reportElement("quantise", read.fault.empty() ? "is not 0, 1 or 2" : read.fault, "0");
    return 0;
}

// A port no controller could find (a typo, 0, out of range) is replaced by the default one, which is where a
// controller looks when it knows nothing else.
int controlPort(const IntegerRead& read) {
    std::string fault = read.fault;
    if (fault.empty() && (read.value < 1 || read.value > 65535)) {
        fault = std::to_string(read.value) + " is not a port (1..65535)";
    }
    if (fault.empty()) return read.value;
    reportElement("osc/receivePort", fault, std::to_string(defaultReceivePort));
    return defaultReceivePort;
}

// Moves to one of the root's sections. When it is missing the lookups stay where they were, as the format says;
// the keys then missing are named one by one.
bool enterSection(ofXml& xml, const std::string& name) {
    if (xml.exists("../" + name)) return xml.setTo("../" + name);
    ofLogWarning(setupFileName) << "no " << name << " section";
    return false;
}

// Further controllers, each a <controler> holding <ip> and <port>; a file without them reads as before.
std::vector<std::pair<std::string, int>> readMoreControllers(const ofXml& xml) {
    std::vector<std::pair<std::string, int>> controllers;
    for (int i = 0; xml.exists("controler[" + std::to_string(i) + "]"); ++i) {
        const std::string entry = "controler[" + std::to_string(i) + "]/";
        controllers.emplace_back(readText(xml, "osc/", entry + "ip"), readSetting(xml, "osc/", entry + "port"));
        std::cout << "oscControler[" << i + 1 << "] :" << controllers.back().first << ":" << controllers.back().second
                  << std::endl;
    }
    return controllers;
}

// The image names: the textures section holds one element more than the names read.
std::vector<std::string> readTextureNames(ofXml& xml) {
    const int nbTextures = enterSection(xml, "textures") ? xml.getNumChildren() - 1 : -1;
    std::cout << "NB textures : " << nbTextures << std::endl;
    std::vector<std::string> names;
    for (int i = 0; i < nbTextures; ++i) {
        names.push_back(readText(xml, "textures/", "image[" + std::to_string(i) + "]"));
        std::cout << "texture[" << i << "]" << names.back() << std::endl;
    }
    return names;
}

}  // namespace

// The file is read through the performance, which records each read or, in a replay, gives the recorded one.
void testApp::readXmlSetup() {
    const ofSetupFileRead read = performance.readSetupFile(setupFileName);
    if (read.outcome == ofSetupFileRead::Outcome::Missing) {
        std::cout << "no config.xml file, default receive port : " << defaultReceivePort << std::endl;
        ofLogWarning(setupFileName) << "no file " << ofToDataPath(setupFileName) << ", listening on the default port "
                                    << defaultReceivePort;
        config.receivePort = defaultReceivePort;
        return;
    }
    std::cout << "config.xml found" << std::endl << starLine << std::endl << std::endl;

    ofXml xml;
    std::string error = read.content;
    if (read.outcome == ofSetupFileRead::Outcome::Unreadable || !xml.loadFromText(read.content, error)) {
        // An unreadable or malformed file counts as a missing one.
        ofLogError(setupFileName) << "cannot read " << ofToDataPath(setupFileName) << ": " << error
                                  << ", listening on the default port " << defaultReceivePort;
        config.receivePort = defaultReceivePort;
        return;
    }

    config.imagesPath = readText(xml, "", "path");
    config.maxCircles = readSetting(xml, "", "maxCircles");
    config.maxCircleWidth = readSetting(xml, "", "maxCircleWidth");
    config.maxCircleIncrease = readSetting(xml, "", "maxCircleIncrease");
    config.minDistToLink = readSetting(xml, "", "minDistToLink");
    config.maxDistToUnlink = readSetting(xml, "", "maxDistToUnlink");
    std::cout << "path to Images :" << config.imagesPath << std::endl;
    population.spawnGuard.setLimits(readSpawnLimits(xml));
    config.quantise = readQuantise(xml);
    config.autopilotIdleMinutes = readAutopilotIdleMinutes(xml);

    enterSection(xml, "osc");
    const IntegerRead port = readInteger(xml, "receivePort");
    std::cout << "receivePort :" << port.value << std::endl;
    config.receivePort = controlPort(port);
    config.sendPort = readSetting(xml, "osc/", "sendPort");
    std::cout << "sendPort :" << config.sendPort << std::endl;
    config.sendIp = readText(xml, "osc/", "sendIp");
    std::cout << "sendAddress :" << config.sendIp << std::endl;
    config.controlerIp = readText(xml, "osc/", "controlerIp");
    std::cout << "oscControlerIP :" << config.controlerIp << std::endl;
    config.controlerPort = readSetting(xml, "osc/", "controlerPort");
    std::cout << "oscControlerPort :" << config.controlerPort << std::endl;
    config.moreControllers = readMoreControllers(xml);

    enterSection(xml, "screen");
    config.profondeurZ = readSetting(xml, "screen/", "profondeurZ");
    std::cout << "profZ :" << config.profondeurZ << std::endl;

    enterSection(xml, "synth");
    config.nbSynthsForBalls = readSetting(xml, "synth/", "nbSynthsForBalls");
    std::cout << "nbSynthsForBalls :" << config.nbSynthsForBalls << std::endl;

    std::vector<std::string> imagePaths;
    for (const std::string& name : readTextureNames(xml)) {
        config.textureNames.push_back(name);
        imagePaths.push_back(config.imagesPath + "/" + name);
    }
    performance.imagesNamed(imagePaths);

    std::cout << std::endl << starLine << std::endl << "XML files read, objects created" << std::endl;
}
