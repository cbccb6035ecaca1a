// The readers of the shared-memory socket, and the watch that cuts off a stuck one.
#include "share/ofShareReaders.h"

#include "base/ofLog.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <vector>

namespace {

ino_t socketInode(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) return 0;
    return status.st_ino;
}

// Bytes sent to the reader that it has not read yet: a reader that reads on has none left for long.
int unreadBytes(int fd) {
    int queued = 0;
    return ::ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : 0;
}

}  // namespace

void ofShareReaders::watch(GstElement* shmsink) {
    sink_ = shmsink;
    g_signal_connect(shmsink, "client-connected", G_CALLBACK(onConnected), this);
    g_signal_connect(shmsink, "client-disconnected", G_CALLBACK(onDisconnected), this);
    GstPad* input = gst_element_get_static_pad(shmsink, "sink");
    gst_pad_add_probe(input, GST_PAD_PROBE_TYPE_BUFFER, onFrameTaken, this, nullptr);
    gst_object_unref(input);
}

int ofShareReaders::count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(readers_.size());
}

void ofShareReaders::onConnected(GstElement*, gint fd, gpointer self) {
    auto& readers = *static_cast<ofShareReaders*>(self);
    std::lock_guard<std::mutex> lock(readers.mutex_);
    readers.readers_[fd] = socketInode(fd);
}

void ofShareReaders::onDisconnected(GstElement*, gint fd, gpointer self) {
    auto& readers = *static_cast<ofShareReaders*>(self);
    std::lock_guard<std::mutex> lock(readers.mutex_);
    readers.readers_.erase(fd);
}

GstPadProbeReturn ofShareReaders::onFrameTaken(GstPad*, GstPadProbeInfo*, gpointer self) {
    static_cast<ofShareReaders*>(self)->framesTaken_.fetch_add(1, std::memory_order_relaxed);
    return GST_PAD_PROBE_OK;
}

void ofShareReaders::framePushed() {
    const std::uint64_t taken = framesTaken_.load(std::memory_order_relaxed);
    const auto now = std::chrono::steady_clock::now();
    if (taken != framesTakenSeen_) {
        framesTakenSeen_ = taken;
        waitingSince_.reset();
    }
    if (!waitingSince_) {
        waitingSince_ = now;
    } else if (now - *waitingSince_ >= stallLimit) {
        cutOffStalledReaders();
        waitingSince_.reset();
    }
}

void ofShareReaders::cutOffStalledReaders() {
    // The sink closes a reader's descriptor only under its object lock: held here, no descriptor checked
    // below can be closed and reused before it is shut down.
    GST_OBJECT_LOCK(sink_);
    std::vector<int> stalled, all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [fd, inode] : readers_) {
            if (inode == 0 || socketInode(fd) != inode) continue;
            all.push_back(fd);
            if (unreadBytes(fd) > 0) stalled.push_back(fd);
        }
    }
    // A reader that holds frames while it reads on cannot be told apart: then every reader goes.
    const std::vector<int>& cut = stalled.empty() ? all : stalled;
    for (const int fd : cut) ::shutdown(fd, SHUT_RDWR);
    GST_OBJECT_UNLOCK(sink_);
    if (cut.empty()) return;
    ofLogWarning("ofxSyphonServer") << "no frame went out for " << stallLimit.count() << " ms: cut off " << cut.size()
                                    << " of " << all.size() << " reader(s) that stopped taking frames";
}
