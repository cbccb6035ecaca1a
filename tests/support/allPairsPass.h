#pragma once

#include "testApp.h"

// The per-frame pass over the live balls measuring every pair, kept as the reference that the spatial-grid pass
// of testApp must agree with, link for link, and as the baseline it is benchmarked against.
inline void allPairsLivePass(testApp& app) {
    for (std::size_t i = 0; i < app.population.balls.size(); ++i) {
        Ball& ball = *app.population.balls[i];
        ball.setNoiseFactor(app.settings.noiseFactor);
        ball.setLifeSpeed(app.settings.lifeSpeed);
        ball.update();
        for (const auto& other : app.population.balls) {
            const float distance = other->getPosition().distance(ball.getPosition());
            if (distance < static_cast<float>(app.config.minDistToLink)) {
                ball.addLink(other->getRefNumber());
            } else if (ball.checkLink(other->getRefNumber()) &&
                       distance > static_cast<float>(app.config.maxDistToUnlink)) {
                ball.removeLink(other->getRefNumber());
            }
        }
        if (ball.checkIfDead()) {
            app.population.balls.erase(app.population.balls.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}
