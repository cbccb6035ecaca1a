#pragma once

// The settings read from the setup file (config.xml): peers, ranges of the controls, distances, images.

#include <string>
#include <utility>
#include <vector>

struct SetupSettings {
    // Depth range of new balls, and the voices they are given.
    int profondeurZ = 0;
    int nbSynthsForBalls = 0;
    // Links are made nearer than minDistToLink and dropped past maxDistToUnlink.
    int minDistToLink = 0;
    int maxDistToUnlink = 0;
    // The upper ends of the ring faders.
    int maxCircles = 0;
    int maxCircleWidth = 0;
    int maxCircleIncrease = 0;
    // The images of the balls, in the order of their voices.
    std::string imagesPath;
    std::vector<std::string> textureNames;
    // The control port, the sound engine and the controllers.
    int receivePort = 0;
    int sendPort = 0;
    std::string sendIp;
    std::string controlerIp;
    int controlerPort = 0;
    // Further controllers (the `controler` entries), each sent what the first is sent.
    std::vector<std::pair<std::string, int>> moreControllers;
    // Pads quantised from the start: 0 not, 1 to the beat, 2 to the half-beat (the optional `quantise` key).
    int quantise = 0;
    // The minutes nobody plays before the autopilot, when there is one, takes over.
    double autopilotIdleMinutes = 5;
};
