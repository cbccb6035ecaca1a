#pragma once

#include <gst/gst.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

// The readers of a shared-memory sink, and a watch over them. The sink gives every frame to every reader and
// reuses a frame's memory only once all of them have let go of it: a reader that stops (suspended, hung)
// soon holds the whole memory and the others get nothing more. So when the sink has taken no frame for
// stallLimit, the readers holding it up are cut off and the others read on; a reader cut off may connect again.
class ofShareReaders {
public:
    // Long enough that a reader slowed by a loaded machine is not taken for a stuck one.
    static constexpr std::chrono::milliseconds stallLimit{3000};

    ofShareReaders() = default;
    ofShareReaders(const ofShareReaders&) = delete;
    ofShareReaders& operator=(const ofShareReaders&) = delete;

    // Follows the connections of `shmsink` and the frames it takes. Must outlive the sink's pipeline, whose
    // threads call back into it until the pipeline has stopped.
    void watch(GstElement* shmsink);
    int count() const;
    // After each frame handed to the sink's pipeline: cuts off the readers holding the sink up, if it is stuck.
    void framePushed();

private:
    static void onConnected(GstElement* sink, gint fd, gpointer self);
    static void onDisconnected(GstElement* sink, gint fd, gpointer self);
    static GstPadProbeReturn onFrameTaken(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    void cutOffStalledReaders();

    GstElement* sink_ = nullptr;
    mutable std::mutex mutex_;
    // Descriptor to socket inode: the sink closes a descriptor before it tells that the reader left, so the
    // number alone may already name another file.
    std::map<int, ino_t> readers_;
    std::atomic<std::uint64_t> framesTaken_{0};
    // The frame loop's own.
    std::uint64_t framesTakenSeen_ = 0;
    std::optional<std::chrono::steady_clock::time_point> waitingSince_;
};
