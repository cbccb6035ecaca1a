#pragma once

#include "TestSupport.h"
#include "share/ofGstRefs.h"

#include <gst/app/gstappsink.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sharetest {

constexpr auto patience = testPatience;

using ::eventually;

// A fresh folder standing in for $XDG_RUNTIME_DIR while it lives; removed with what it holds.
class RuntimeFolder {
public:
    RuntimeFolder() {
        if (const char* before = std::getenv("XDG_RUNTIME_DIR")) before_ = before;
        ::setenv("XDG_RUNTIME_DIR", folder_.path().c_str(), 1);
    }
    ~RuntimeFolder() {
        if (before_) {
            ::setenv("XDG_RUNTIME_DIR", before_->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path shareFolder() const { return folder_.path() / "lumenograph"; }

private:
    ScratchFolder folder_{"lumen-share"};
    std::optional<std::string> before_;
};

// Reads a frame socket as another program would: shmsrc with the announced caps, into an appsink.
// GStreamer must be initialised.
class FrameReader {
public:
    FrameReader(const std::string& socketPath, const std::string& caps) {
        const std::string description = "shmsrc socket-path=" + socketPath + " is-live=true ! " + caps +
                                        " ! appsink name=out sync=false max-buffers=2 drop=true";
        pipeline_.reset(GST_ELEMENT(gst_object_ref_sink(gst_parse_launch(description.c_str(), nullptr))));
        sink_.reset(gst_bin_get_by_name(GST_BIN(pipeline_.get()), "out"));
        started_ = gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    }

    bool started() const { return started_; }

    // The next frame to arrive within `wait`; empty when none did.
    std::vector<std::uint8_t> next(GstClockTime wait) {
        const ofGstMiniRef<GstSample> sample(gst_app_sink_try_pull_sample(GST_APP_SINK(sink_.get()), wait));
        if (!sample) return {};
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample.get());
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return {};
        std::vector<std::uint8_t> frame(map.data, map.data + map.size);
        gst_buffer_unmap(buffer, &map);
        return frame;
    }

private:
    ofGstPipelineRef pipeline_;
    ofGstRef<GstElement> sink_;
    bool started_ = false;
};

}  // namespace sharetest
