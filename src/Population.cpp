// The population of balls: spawning, the per-frame pass with its links, the permanent balls.
#include "Population.h"

#include "app/ofAppRunner.h"
#include "math/ofMath.h"

#include <algorithm>
#include <cmath>

int Population::attributeSynth(const SetupSettings& config) {
    return static_cast<int>(ofRandom(static_cast<float>(config.nbSynthsForBalls)));
}

// The image for `imageIndex`; with fewer names than the index needs, the first name, and with none, no image
// (the ball is then drawn untextured).
std::string Population::imagePathAt(const SetupSettings& config, int imageIndex) {
    if (config.textureNames.empty()) return std::string();
    const bool inRange = imageIndex >= 0 && static_cast<std::size_t>(imageIndex) < config.textureNames.size();
    return config.imagesPath + "/" + config.textureNames[inRange ? imageIndex : 0];
}

ofPtr<Ball> Population::spawnBall(int x, int y, int z, SpawnImage image, SpawnRings rings,
                                   const PerformerSettings& settings, const SetupSettings& config) {
    if (!makeRoom()) return nullptr;
    const int voice = attributeSynth(config);
    const std::string imagePath = imagePathAt(config, image == SpawnImage::OfVoice ? voice : 0);
    const bool withRings = rings == SpawnRings::Current;
    const int ringCount = withRings ? settings.nbCircles : 0;
    const int ringWidth = withRings ? static_cast<int>(settings.circleWidth) : 0;
    const int ringSpacing = withRings ? settings.circleSpacing : 0;
    auto ball =
        std::make_shared<Ball>(nbBallsCreated, x, y, z, voice, imagePath, settings.noiseFactor, settings.lifeSpeed,
                               ringCount, ringWidth, ringSpacing, 50.0f, 10.0f, settings.ballBrightness);
    balls.push_back(ball);
    nbBallsCreated += 1;
    return ball;
}

bool Population::makeRoom() {
    if (!capacity) return balls.size() < static_cast<std::size_t>(spawnGuard.limits().maxBalls);
    const std::size_t full = std::max<std::size_t>(*capacity, 1);
    if (balls.size() < full) return true;
    const std::size_t wellOver = full + full / 10;
    const std::size_t retiring = std::min<std::size_t>(balls.size() > wellOver ? 2 : 1, balls.size());
    balls.erase(balls.begin(), balls.begin() + static_cast<std::ptrdiff_t>(retiring));
    spawnGuard.retired(retiring);
    return true;
}

void Population::updateLiveBalls(const PerformerSettings& settings, const SetupSettings& config) {
    linkGrid_.rebuild(balls, static_cast<float>(config.minDistToLink));
    const float squaredLinkBound = LinkGrid::squaredBoundBelow(static_cast<float>(config.minDistToLink));
    for (std::size_t i = 0; i < balls.size(); ++i) {
        const ofPtr<Ball>& ball = balls[i];
        ball->setNoiseFactor(settings.noiseFactor);
        ball->setLifeSpeed(settings.lifeSpeed);
        ball->update();
        linkGrid_.move(i, ball->getPosition());
        sendOscInfos(ball);
        updateLinks(i, squaredLinkBound, config);
        if (ball->checkIfDead()) {
            balls.erase(balls.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

// Ball `index` links to every live ball nearer than minDistToLink (itself included) and drops the links to
// balls farther than maxDistToUnlink, measured against the positions as they stand in this pass, and those to balls
// no longer on stage. Only the balls in the neighbouring cells can be near enough to link; a linked ball that is not
// near is measured alone. Past linksPerBall links it keeps the nearest, so that a flood at one spot holds links in
// proportion to its balls rather than to their square.
void Population::updateLinks(std::size_t index, float squaredLinkBound, const SetupSettings& config) {
    Ball& ball = *balls[index];
    const ofVec3f position = ball.getPosition();
    const std::size_t nearCount = findNearBalls(position, squaredLinkBound, config);
    const auto nearEnd = nearRefs_.cbegin() + static_cast<std::ptrdiff_t>(nearCount);
    // Both lists are sorted: one merge keeps the links, adds the near balls and drops the far ones in order.
    keptLinks_.clear();
    auto near = nearRefs_.cbegin();
    for (const int ref : ball.links) {
        for (; near != nearEnd && *near < ref; ++near) keptLinks_.push_back(*near);
        const bool isNear = near != nearEnd && *near == ref;
        if (isNear) ++near;
        if (isNear || keepsLink(ref, position, config)) keptLinks_.push_back(ref);
    }
    keptLinks_.insert(keptLinks_.end(), near, nearEnd);
    const auto most = static_cast<std::size_t>(spawnGuard.limits().linksPerBall);
    if (keptLinks_.size() > most) keepNearest(position, most);
    ball.links.assign(keptLinks_.cbegin(), keptLinks_.cend());
}

// The reference numbers of the balls nearer than minDistToLink to `position`, each once and in increasing order, at
// the front of nearRefs_; returns how many.
std::size_t Population::findNearBalls(const ofVec3f& position, float squaredLinkBound, const SetupSettings& config) {
    if (config.minDistToLink <= 0) return 0;
    const std::size_t count = linkGrid_.collectNear(position, squaredLinkBound, nearRefs_);
    const auto begin = nearRefs_.begin();
    const auto end = begin + static_cast<std::ptrdiff_t>(count);
    std::sort(begin, end);
    return static_cast<std::size_t>(std::unique(begin, end) - begin);
}

// A linked ball stays linked while it is nearer than minDistToLink or within maxDistToUnlink; one that has left
// the stage is dropped, so that the numbers of balls gone never take a place under the cap.
bool Population::keepsLink(int ref, const ofVec3f& position, const SetupSettings& config) const {
    const int j = linkGrid_.indexOf(ref);
    if (j < 0) return false;
    const float distance = linkGrid_.positionOf(static_cast<std::size_t>(j)).distance(position);
    return distance < static_cast<float>(config.minDistToLink) ||
           !(distance > static_cast<float>(config.maxDistToUnlink));
}

// Cuts keptLinks_ (every one a ball on stage) to the `most` nearest `position`, the nearer of two equally far the
// older, and sorts them by number again.
void Population::keepNearest(const ofVec3f& position, std::size_t most) {
    linksByDistance_.clear();
    for (const int ref : keptLinks_) {
        const ofVec3f other = linkGrid_.positionOf(static_cast<std::size_t>(linkGrid_.indexOf(ref)));
        linksByDistance_.emplace_back(other.squareDistance(position), ref);
    }
    const auto cut = linksByDistance_.begin() + static_cast<std::ptrdiff_t>(most);
    std::nth_element(linksByDistance_.begin(), cut, linksByDistance_.end());
    keptLinks_.clear();
    for (auto kept = linksByDistance_.begin(); kept != cut; ++kept) keptLinks_.push_back(kept->second);
    std::sort(keptLinks_.begin(), keptLinks_.end());
}

void Population::updatePermanentBalls() {
    for (const ofPtr<Ball>& ball : permanentBalls) {
        const float r = ball->getRadius();
        if (r > 180) {
            ball->setRadius(r + ofRandom(-2, 2));
        } else {
            ball->setRadius(r + ofRandom(2, 6));
        }
        sendOscInfos(ball);
    }
}

// The per-ball report ("/ball<voice>": alive, radius) is not sent: the sound engine's protocol is the
// four-message summary and "/newBall", and one datagram per ball per frame would swamp it with a full stage.
void Population::sendOscInfos(const ofPtr<Ball>& ball) {}

void Population::addPermanentBalls(const SetupSettings& config) {
    const int x1 = static_cast<int>(ofGetWindowWidth() * 0.25);
    const int x2 = static_cast<int>(ofGetWindowWidth() * 0.75);
    const int y = static_cast<int>(ofGetWindowHeight() * 0.5);
    const std::string imagePath = imagePathAt(config, 0);
    permanentBalls.push_back(
        std::make_shared<Ball>(100, x1, y, 0, 100, imagePath, 0, 1.0f, 0, 0, 0, 400.0f, 400.0f, 255.0f));
    permanentBalls.push_back(
        std::make_shared<Ball>(101, x2, y, 0, 101, imagePath, 0, 1.0f, 0, 0, 0, 400.0f, 400.0f, 255.0f));
}
