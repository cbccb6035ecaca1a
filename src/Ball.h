#pragma once

#include "Circle.h"
#include "math/ofColor.h"
#include "graphics/ofImage.h"
#include "graphics/ofPlanePrimitive.h"
#include "math/ofVec3f.h"

#include <memory>
#include <string>
#include <vector>

// One visible voice of the sound engine: a tinted image on a square, drifting by a noise walk, growing or
// shrinking every frame, carrying rings and the reference numbers of the balls it is linked to.
class Ball {
public:
    Ball(int refNumber, int x, int y, int z, int synthNumber, std::string imagePath, int noiseFactor, float lifeSpeed,
         int nbCircles, int circleWidth, int circleSpacing, float maxRadius, float minRadius, float brightness);
    virtual ~Ball();
    Ball(const Ball&) = delete;
    Ball& operator=(const Ball&) = delete;

    void fadeIn(float radius);
    void update();
    void fadeOut();
    void draw();

    void setLifeSpeed(float speed) { lifeSpeed = speed; }
    void setNoiseFactor(int factor) { noiseFactor = factor; }
    void setCircleWidth(float width) { circleWidth = width; }
    void setBrightness(float b) { brightness = b; }
    // Outside the size band the ball only dies; the radius stays.
    void setRadius(float r);

    ofVec3f getPosition() const { return position; }
    float getRadius() const { return radius; }
    int getSynthNumber() const { return synthNumber; }
    int getRefNumber() const { return refNumber; }
    bool checkIfDead() const { return dead; }

    void addCircle(int radius, int width);
    void setCircleBrightness(int b);
    void removeCircles();

    void addLink(int ref);
    bool checkLink(int ref) const;
    void removeLink(int ref);
    void removeLinks() { links.clear(); }

    static constexpr int synthHues[10] = {5, 10, 22, 28, 32, 34, 37, 39, 42, 44};

    int refNumber;
    bool dead = false;
    int synthNumber;
    ofVec3f position;
    ofVec3f velocity;
    float lifeSpeed;
    float maxRadius;
    float minRadius;
    float radius;
    int noiseFactor;
    std::vector<std::shared_ptr<Circle>> circles;
    int nbCircles;
    float circleWidth;
    int circleSpacing;
    // Each linked reference number once, in increasing order: a ball re-links to its neighbours every frame,
    // and a small sorted array is the cheapest set to search and walk.
    std::vector<int> links;
    ofColor color;
    float hue;
    float brightness;
    float saturation;
    std::string imagePath;
    ofPlanePrimitive plane;
    ofImage image;
};
