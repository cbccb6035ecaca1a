#pragma once

#include <gst/gst.h>

#include <memory>

// Owning handles for GStreamer's reference-counted objects, so that every early return lets go of them.

struct ofGstObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
struct ofGstMiniObjectUnref {
    template <typename T>
    void operator()(T* object) const {
        gst_mini_object_unref(GST_MINI_OBJECT_CAST(object));
    }
};
struct ofGErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct ofGFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
// A pipeline goes to NULL before its last reference: that stops its threads and lets its sink close what it
// opened (sockets, files, shared memory).
struct ofGstPipelineStop {
    void operator()(GstElement* pipeline) const {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
};

template <typename T>
using ofGstRef = std::unique_ptr<T, ofGstObjectUnref>;
template <typename T>
using ofGstMiniRef = std::unique_ptr<T, ofGstMiniObjectUnref>;
using ofGErrorRef = std::unique_ptr<GError, ofGErrorFree>;
using ofGCharRef = std::unique_ptr<gchar, ofGFree>;
using ofGstPipelineRef = std::unique_ptr<GstElement, ofGstPipelineStop>;

// Takes over a newly made element, whose reference is floating; null stays null.
inline ofGstRef<GstElement> ofGstAdopt(GstElement* floating) {
    return ofGstRef<GstElement>(floating ? GST_ELEMENT(gst_object_ref_sink(floating)) : nullptr);
}
