#pragma once

#include <string>

// An OpenGL 3.3 core context with no window and no display server: EGL on Mesa, surfaceless where the driver
// offers it, else on a small pbuffer. Frames are drawn into the renderer's offscreen target. After construction,
// error() is empty when the context is current, or says why there is none.
class ofHeadlessContext {
public:
    ofHeadlessContext();
    ~ofHeadlessContext();
    ofHeadlessContext(const ofHeadlessContext&) = delete;
    ofHeadlessContext& operator=(const ofHeadlessContext&) = delete;

    const std::string& error() const { return error_; }

private:
    bool initialise();
    bool createContext();
    void release();

    void* display_ = nullptr;
    void* config_ = nullptr;
    void* context_ = nullptr;
    void* surface_ = nullptr;
    std::string error_;
};
