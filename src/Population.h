#pragma once

// The population: the balls on stage, the permanent balls, the spawns and the per-frame pass with its links.

#include "Ball.h"
#include "LinkGrid.h"
#include "PerformerSettings.h"
#include "SetupSettings.h"
#include "SpawnGuard.h"
#include "base/ofPtr.h"
#include "math/ofVec3f.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class Population {
public:
    enum class SpawnImage { First, OfVoice };
    enum class SpawnRings { Current, None };
    // Builds a ball at (x, y, z) with a random voice and the rings of `settings`, appends it to `balls` and advances
    // the ball counter. A stage at its capacity first retires its oldest ball, or its two oldest when well over it.
    // Without a capacity (the replay of a recording that has none) a stage of maxBalls refuses the spawn: null.
    ofPtr<Ball> spawnBall(int x, int y, int z, SpawnImage image, SpawnRings rings, const PerformerSettings& settings,
                          const SetupSettings& config);
    // The frame's pass over the live balls: each one's update and links, and the first dead ball leaving.
    void updateLiveBalls(const PerformerSettings& settings, const SetupSettings& config);
    // Pulses the permanent balls.
    void updatePermanentBalls();
    void addPermanentBalls(const SetupSettings& config);

    // The number of balls spawned so far, which is the next ball's reference number.
    int nbBallsCreated = 0;
    std::vector<ofPtr<Ball>> balls;
    std::vector<ofPtr<Ball>> permanentBalls;
    // What new balls are held to; its limits are read with the setup file, its pacing given by the command line.
    SpawnGuard spawnGuard;
    // The balls the stage holds before a spawn retires the oldest, as the run decided it (SpawnGuard, recorded).
    std::optional<std::uint32_t> capacity;

private:
    // Makes room for one more ball; false when there is none to make.
    bool makeRoom();
    static int attributeSynth(const SetupSettings& config);
    static std::string imagePathAt(const SetupSettings& config, int imageIndex);
    void updateLinks(std::size_t index, float squaredLinkBound, const SetupSettings& config);
    std::size_t findNearBalls(const ofVec3f& position, float squaredLinkBound, const SetupSettings& config);
    bool keepsLink(int ref, const ofVec3f& position, const SetupSettings& config) const;
    void keepNearest(const ofVec3f& position, std::size_t most);
    static void sendOscInfos(const ofPtr<Ball>& ball);

    // Working storage of the per-frame link pass, kept to spare allocations.
    LinkGrid linkGrid_;
    std::vector<int> nearRefs_;
    std::vector<int> keptLinks_;
    std::vector<std::pair<float, int>> linksByDistance_;
};
