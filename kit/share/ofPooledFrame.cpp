// A frame written in place into a buffer of a GStreamer pool.
#include "share/ofPooledFrame.h"

ofGstMiniRef<GstBuffer> ofFillPooledFrame(GstBufferPool* pool, ofFrameWriter write, int width, int height) {
    GstBuffer* acquired = nullptr;
    if (gst_buffer_pool_acquire_buffer(pool, &acquired, nullptr) != GST_FLOW_OK) return nullptr;
    ofGstMiniRef<GstBuffer> buffer(acquired);
    GstMapInfo map;
    if (!gst_buffer_map(acquired, &map, GST_MAP_WRITE)) return nullptr;
    const bool written = write(map.data, width, height);
    gst_buffer_unmap(acquired, &map);
    return written ? std::move(buffer) : nullptr;
}
