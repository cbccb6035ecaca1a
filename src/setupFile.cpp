// The setup file read into the settings.
#include "testApp.h"

#include "files/ofFileUtils.h"
#include "files/ofXml.h"

#include <iostream>

namespace {

const char* const setupFileName = "config.xml";
const char* const starLine = "*****************************************************************";


}  // namespace

// The file is read through the performance, which records each read or, in a replay, gives the recorded one.
void testApp::readXmlSetup() {
    const ofSetupFileRead read = performance.readSetupFile(setupFileName);
    if (read.outcome == ofSetupFileRead::Outcome::Missing) {
        std::cout << "no config.xml file, default receive port : 8000" << std::endl;
        receivePort = 8000;
        return;
    }
    std::cout << "config.xml found" << std::endl << starLine << std::endl << std::endl;

    ofXml xml;
    std::string error = read.content;
    if (read.outcome == ofSetupFileRead::Outcome::Unreadable || !xml.loadFromText(read.content, error)) {
        // An unreadable or malformed file counts as a missing one.
        std::cout << "cannot read " << ofToDataPath(setupFileName) << ": " << error
                  << ", default receive port : 8000" << std::endl;
        receivePort = 8000;
        return;
    }

    imagesPath = xml.getValue("path");
    maxCircles = xml.getIntValue("maxCircles");
    maxCircleWidth = xml.getIntValue("maxCircleWidth");
    maxCircleIncrease = xml.getIntValue("maxCircleIncrease");
    minDistToLink = xml.getIntValue("minDistToLink");
    maxDistToUnlink = xml.getIntValue("maxDistToUnlink");
    std::cout << "path to Images :" << imagesPath << std::endl;
    spawnGuard.setLimits(readSpawnLimits(xml));

    xml.setTo("osc");
    receivePort = xml.getIntValue("receivePort");
    std::cout << "receivePort :" << receivePort << std::endl;
    sendPort = xml.getIntValue("sendPort");
    std::cout << "sendPort :" << sendPort << std::endl;
    sendIp = xml.getValue("sendIp");
    std::cout << "sendAddress :" << sendIp << std::endl;
    controlerIp = xml.getValue("controlerIp");
    std::cout << "oscControlerIP :" << controlerIp << std::endl;
    controlerPort = xml.getIntValue("controlerPort");
    std::cout << "oscControlerPort :" << controlerPort << std::endl;
    // Further controllers, each a <controler> holding <ip> and <port>; a file without them reads as before.
    moreControllers.clear();
    for (int i = 0; xml.exists("controler[" + std::to_string(i) + "]"); ++i) {
        const std::string entry = "controler[" + std::to_string(i) + "]/";
        moreControllers.emplace_back(xml.getValue(entry + "ip"), xml.getIntValue(entry + "port"));
        std::cout << "oscControler[" << i + 1 << "] :" << moreControllers.back().first << ":"
                  << moreControllers.back().second << std::endl;
    }

    xml.setTo("../screen");
    profondeurZ = xml.getIntValue("profondeurZ");
    std::cout << "profZ :" << profondeurZ << std::endl;

    xml.setTo("../synth");
    nbSynthsForBalls = xml.getIntValue("nbSynthsForBalls");
    std::cout << "nbSynthsForBalls :" << nbSynthsForBalls << std::endl;

    // Without a textures section there are no names to read, as with an empty one.
    const int nbTextures = xml.setTo("../textures") ? xml.getNumChildren() - 1 : -1;
    std::cout << "NB textures : " << nbTextures << std::endl;
    std::vector<std::string> imagePaths;
    for (int i = 0; i < nbTextures; ++i) {
        const std::string name = xml.getValue("image[" + std::to_string(i) + "]");
        textureNames.push_back(name);
        imagePaths.push_back(imagesPath + "/" + name);
        std::cout << "texture[" << i << "]" << name << std::endl;
    }
    performance.imagesNamed(imagePaths);

    std::cout << std::endl << starLine << std::endl << "XML files read, objects created" << std::endl;
}
