// The kit's one window: its creation, the frame loop, input events and the size the kit reports.
#include "app/ofAppRunner.h"

#include "base/ofDefaults.h"

#include "app/ofFramePacer.h"
#include "app/ofHeadlessContext.h"
#include "app/ofKeyCodes.h"
#include "base/ofLog.h"
#include "math/ofMath.h"
#include "graphics/ofRenderer.h"
#include "app/ofSignals.h"
#include "base/ofConsole.h"
#include "service/ofServiceNotifier.h"

#include <GLFW/glfw3.h>

#include <optional>

namespace {

// The kit's one current window and the application it drives.
struct WindowState {
    GLFWwindow* window = nullptr;
    std::optional<ofHeadlessContext> headless;
    ofBaseApp* app = nullptr;
    ofRunHooks* hooks = nullptr;
    float pixelScale = 1.0f;
    int width = ofDefaultWidth;
    int height = ofDefaultHeight;
    std::string title;
    bool fullscreen = false;
    int windowedX = 0, windowedY = 0, windowedWidth = ofDefaultWidth, windowedHeight = ofDefaultHeight;
    bool exitRequested = false;
    int exitStatus = 0;
    bool mouseButtonDown = false;
    // Whether the last key event was the keyboard's auto-repeat: its character, which comes next, is too.
    bool keyRepeating = false;
    // Where the pointer was at the last event; a press is placed here rather than where the pointer is by the
    // time the queued press is handled.
    double mouseX = 0, mouseY = 0;
    int lastButton = 0;
    std::uint64_t frameNum = 0;
    std::uint64_t firstRasterizedFrame = 0;
    // Frames run in all, which a show that starts over does not number again.
    std::uint64_t framesRun = 0;
    // What a show that starts over starts from again.
    std::optional<std::uint32_t> seed;
    int startWidth = ofDefaultWidth, startHeight = ofDefaultHeight;
    ofFramePacer pacer;
    ofServiceNotifier service;
};

WindowState& state() {
    static WindowState current;
    return current;
}

// Every input reaches the app here, live from the window or replayed, so that a recording sees each one.
void deliver(const ofInputEvent& event) {
    WindowState& current = state();
    if (!current.app) return;
    if (current.hooks) current.hooks->inputDelivered(event);
    if (event.kind == ofInputEvent::Kind::Resized) {
        current.width = event.x;
        current.height = event.y;
    }
    ofDispatchInput(*current.app, event);
}

void deliverLive(const ofInputEvent& event) {
    const WindowState& current = state();
    if (!current.hooks || current.hooks->acceptsLiveInput()) deliver(event);
}

void onKey(GLFWwindow*, int key, int, int action, int) {
    state().keyRepeating = action == GLFW_REPEAT;
    const int code = ofKeyCodeOfGlfwKey(key);
    if (code < 0) return;
    if (action == GLFW_PRESS || action == GLFW_REPEAT) {
        deliverLive({ofInputEvent::Kind::KeyPressed, code, 0, 0, 0, state().keyRepeating});
        if (code == OF_KEY_ESC) state().exitRequested = true;
    } else if (action == GLFW_RELEASE) {
        deliverLive({ofInputEvent::Kind::KeyReleased, code});
    }
}

void onCharacter(GLFWwindow*, unsigned int codepoint) {
    deliverLive({ofInputEvent::Kind::KeyPressed, static_cast<int>(codepoint), 0, 0, 0, state().keyRepeating});
}

void onCursor(GLFWwindow*, double x, double y) {
    WindowState& current = state();
    current.mouseX = x;
    current.mouseY = y;
    const auto kind = current.mouseButtonDown ? ofInputEvent::Kind::MouseDragged : ofInputEvent::Kind::MouseMoved;
    deliverLive({kind, 0, static_cast<int>(x), static_cast<int>(y), current.lastButton});
}

void onMouseButton(GLFWwindow*, int button, int action, int) {
    WindowState& current = state();
    current.lastButton = button;
    current.mouseButtonDown = action == GLFW_PRESS;
    const auto kind = action == GLFW_PRESS ? ofInputEvent::Kind::MousePressed : ofInputEvent::Kind::MouseReleased;
    deliverLive({kind, 0, static_cast<int>(current.mouseX), static_cast<int>(current.mouseY), button});
}

void onResize(GLFWwindow*, int width, int height) { deliverLive({ofInputEvent::Kind::Resized, 0, width, height}); }

void onGlfwError(int code, const char* description) { ofLogError("window") << description << " (GLFW error " << code << ")"; }

void installCallbacks(GLFWwindow* window) {
    glfwSetKeyCallback(window, onKey);
    glfwSetCharCallback(window, onCharacter);
    glfwSetCursorPosCallback(window, onCursor);
    glfwSetMouseButtonCallback(window, onMouseButton);
    glfwSetFramebufferSizeCallback(window, onResize);
}

bool frameLoopShouldGoOn(const ofRunOptions& options) {
    const WindowState& current = state();
    if (current.exitRequested || ofStopSignalReceived()) return false;
    if (current.window && glfwWindowShouldClose(current.window)) return false;
    return options.maxFrames < 0 || current.framesRun < static_cast<std::uint64_t>(options.maxFrames);
}

// The offscreen target follows the size, which a resize, live or replayed, may change.
void setRendererViewport() {
    const WindowState& current = state();
    ofRenderer::get().setViewport({current.width, current.height, current.pixelScale});
    if (ofRendererIsReady() && !ofRendererDrawOffscreen()) state().exitRequested = true;
}

void deliverReplayedInputs() {
    WindowState& current = state();
    if (!current.hooks) return;
    for (const ofInputEvent& event : current.hooks->replayedInputs(current.frameNum)) deliver(event);
}

// The wait for the frame's turn comes first, then the window's events, then the update: whatever arrives while
// the loop waits is handled by the frame that follows the wait, with nothing between them but the poll.
void waitForFrame() {
    WindowState& current = state();
    current.pacer.waitForNextFrame();
    if (current.window) glfwPollEvents();
}

// Draw itself runs in a fast-forwarded frame: what it changes (a random draw, a step of the camera) changes as in
// any frame, only the rasterizing is left out.
void fastForwardUntilFirstRasterizedFrame() {
    const WindowState& current = state();
    ofRendererSetRasterizing(current.frameNum >= current.firstRasterizedFrame);
}

// The first frame's number, seed and size again, then the app's own start.
void startOver(ofBaseApp& app) {
    WindowState& current = state();
    current.frameNum = 0;
    if (current.seed) ofSeedRandom(*current.seed);
    current.width = current.startWidth;
    current.height = current.startHeight;
    setRendererViewport();
    app.startOver();
}

void runFrame(ofBaseApp& app) {
    WindowState& current = state();
    waitForFrame();
    fastForwardUntilFirstRasterizedFrame();
    deliverReplayedInputs();
    setRendererViewport();
    app.update();
    app.draw();
    ofRendererFinishFrame();
    if (current.hooks) current.hooks->frameDrawn(current.frameNum);
    if (current.window) {
        ofRendererShowInWindow(current.width, current.height);
        glfwSwapBuffers(current.window);
    }
    current.service.frameDrawn();
    ++current.frameNum;
    ++current.framesRun;
    if (current.hooks && current.hooks->startsOverAfter(current.frameNum - 1)) startOver(app);
    ofConsoleEndFrame();
}

void closeWindow() {
    WindowState& current = state();
    if (current.headless) {
        ofRendererShutdown();
        current.headless.reset();
    }
    if (!current.window) return;
    ofRendererShutdown();
    glfwDestroyWindow(current.window);
    current.window = nullptr;
    glfwTerminate();
}

}  // namespace

namespace {

bool setupHeadless() {
    WindowState& current = state();
    current.headless.emplace();
    if (current.headless->error().empty()) {
        ofRendererSetup();
        if (ofRendererIsReady()) return true;
    } else {
        ofLogError("window") << "cannot draw without a window: " << current.headless->error();
    }
    current.headless.reset();
    return false;
}

// Full screen on the primary monitor at its own mode, the pointer hidden; the size reaches the app as a resize.
void enterFullscreen() {
    WindowState& current = state();
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) {
        ofLogWarning("window") << "cannot go full screen: no monitor found";
        return;
    }
    glfwGetWindowPos(current.window, &current.windowedX, &current.windowedY);
    glfwGetWindowSize(current.window, &current.windowedWidth, &current.windowedHeight);
    glfwSetWindowMonitor(current.window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    glfwSetInputMode(current.window, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
    current.fullscreen = true;
}

void leaveFullscreen() {
    WindowState& current = state();
    glfwSetWindowMonitor(current.window, nullptr, current.windowedX, current.windowedY, current.windowedWidth,
                         current.windowedHeight, 0);
    glfwSetInputMode(current.window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
    current.fullscreen = false;
}

}  // namespace

bool ofSetupOpenGL(int width, int height, ofWindowMode mode) {
    WindowState& current = state();
    current.width = current.windowedWidth = width;
    current.height = current.windowedHeight = height;
    if (mode == OF_HEADLESS) return setupHeadless();
    glfwSetErrorCallback(onGlfwError);
    if (!glfwInit()) {
        ofLogError("window") << "cannot open a window: no display could be used (is DISPLAY set?)";
        return false;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    // Full screen stays up when another window takes the focus (an installation's screen must not go blank).
    glfwWindowHint(GLFW_AUTO_ICONIFY, GLFW_FALSE);
    current.window = glfwCreateWindow(width, height, current.title.c_str(), nullptr, nullptr);
    if (!current.window) {
        ofLogError("window") << "cannot open a " << width << "x" << height << " window with OpenGL 3.3";
        glfwTerminate();
        return false;
    }
    glfwMakeContextCurrent(current.window);
    glfwGetFramebufferSize(current.window, &current.width, &current.height);
    glfwGetCursorPos(current.window, &current.mouseX, &current.mouseY);
    installCallbacks(current.window);
    // Like the full-screen key: the window's new size comes as a resize at the first frame's events, which a
    // recording holds.
    if (mode == OF_FULLSCREEN) enterFullscreen();
    ofRendererSetup();
    return true;
}

int ofRunApp(std::unique_ptr<ofBaseApp> app, const ofRunOptions& options) {
    WindowState& current = state();
    if (options.randomSeed) ofSeedRandom(*options.randomSeed);
    current.seed = options.randomSeed;
    current.startWidth = current.width;
    current.startHeight = current.height;
    if (current.window) glfwSwapInterval(options.swapVsync && options.targetFps > 0 ? 1 : 0);
    current.pacer = ofFramePacer(options.targetFps);
    current.firstRasterizedFrame = options.firstRasterizedFrame;
    ofInstallStopSignals();
    current.hooks = options.hooks;
    current.pixelScale = current.headless ? options.pixelScale : 1.0f;
    current.app = app.get();
    setRendererViewport();
    ofConsoleInstall();
    app->setup();
    ofConsoleEndFrame();
    while (frameLoopShouldGoOn(options)) runFrame(*app);
    app->exit();
    ofConsoleFinish();
    current.app = nullptr;
    current.hooks = nullptr;
    app.reset();  // while the GL context still exists, so the app's GL resources go first
    closeWindow();
    return current.exitStatus;
}

int ofGetDisplayRefreshRate() {
    if (!state().window) return 0;
    GLFWmonitor* monitor = glfwGetWindowMonitor(state().window);
    if (!monitor) monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    return mode ? mode->refreshRate : 0;
}

void ofSetWindowTitle(const std::string& title) {
    state().title = title;
    if (state().window) glfwSetWindowTitle(state().window, title.c_str());
}

void ofToggleFullscreen() {
    if (!state().window) return;
    if (state().fullscreen) leaveFullscreen();
    else enterFullscreen();
}

int ofGetWidth() { return state().width; }
int ofGetHeight() { return state().height; }
int ofGetWindowWidth() { return state().width; }
int ofGetWindowHeight() { return state().height; }
float ofGetFrameRate() { return state().pacer.getFrameRate(); }
std::uint64_t ofGetFrameNum() { return state().frameNum; }
void ofExit(int status) {
    state().exitRequested = true;
    state().exitStatus = status;
}
bool ofHasGLContext() { return ofRendererIsReady(); }
