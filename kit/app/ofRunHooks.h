#pragma once

#include "app/ofInputEvent.h"

#include <cstdint>
#include <vector>

// What the frame loop asks of whatever records or replays a run (the record layer). Without hooks the loop
// runs live.
class ofRunHooks {
public:
    virtual ~ofRunHooks() = default;

    // Whether the window's keys, mouse and resizes reach the app. Escape and closing the window end the run
    // either way.
    virtual bool acceptsLiveInput() const = 0;
    // The inputs replayed in `frame`, delivered in order before its update.
    virtual const std::vector<ofInputEvent>& replayedInputs(std::uint64_t frame) = 0;
    // Every input, live or replayed, just before the app handles it.
    virtual void inputDelivered(const ofInputEvent& event) = 0;
    // After `frame` has been drawn and before it is shown: the frame can still be read back.
    virtual void frameDrawn(std::uint64_t frame) = 0;
    // Whether the show starts over after `frame`, the last of a looped replay, which is then rewound: the loop
    // numbers the frames from 0 again, puts back the seed and the window's size and has the app start over.
    virtual bool startsOverAfter(std::uint64_t frame) { return false; }
};
