// The EGL context of a run without a window.
#include "app/ofHeadlessContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

namespace {

// Extension names are separated by spaces and one can be the start of another, so a hit counts
// only as a whole word. Looking for EGL_KHR_image in "EGL_KHR_image_base EGL_KHR_image", the first
// hit is followed by '_' and passed over; the second ends at the terminator and gives true.
bool hasExtension(EGLDisplay display, const char* name) {
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!extensions) return false;
    const std::size_t length = std::strlen(name);
    for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + length, name)) {
        const bool starts = at == extensions || at[-1] == ' ';
        const bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

// Mesa's surfaceless platform needs no display server at all; the default display may still need one.
EGLDisplay openDisplay() {
    // Asked without a display, EGL lists its client extensions, or returns null where it has no
    // such list; the default display is then used.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (clientExtensions && std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay) {
            EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (display != EGL_NO_DISPLAY) return display;
        }
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

}  // namespace

// Nothing is thrown: a step that fails sets error_, and release() undoes what was made but keeps
// that text for error().
ofHeadlessContext::ofHeadlessContext() {
    if (!initialise() || !createContext()) release();
}

bool ofHeadlessContext::initialise() {
    display_ = openDisplay();
    if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) {
        // Null tells release() that there is no initialised display to terminate. The later
        // failures leave display_ set, so release() does terminate it.
        display_ = nullptr;
        error_ = "EGL has no display to draw on";
        return false;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error_ = "EGL offers no desktop OpenGL";
        return false;
    }
    // The pbuffer bit is needed because createContext() may make a pbuffer from this same
    // configuration.
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
    EGLint count = 0;
    EGLConfig config = nullptr;
    if (!eglChooseConfig(display_, attributes, &config, 1, &count) || count < 1) {
        error_ = "EGL has no 8-bit RGBA configuration for OpenGL";
        return false;
    }
    config_ = config;
    return true;
}

// Needs initialise() to have succeeded: the API bound there makes this a desktop OpenGL context.
bool ofHeadlessContext::createContext() {
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    context_ = eglCreateContext(display_, config_, EGL_NO_CONTEXT, attributes);
    if (context_ == EGL_NO_CONTEXT) {
        error_ = "EGL cannot create an OpenGL 3.3 core context";
        return false;
    }
    // Frames go to an offscreen framebuffer; a pbuffer is there only where a context needs some surface.
    if (!hasExtension(display_, "EGL_KHR_surfaceless_context")) {
        const EGLint size[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
        surface_ = eglCreatePbufferSurface(display_, config_, size);
    }
    // With surfaceless support surface_ is still null, which is EGL_NO_SURFACE. A pbuffer that
    // could not be made is null too, and shows up as this call failing.
    if (!eglMakeCurrent(display_, surface_, surface_, context_)) {
        error_ = "EGL cannot make the OpenGL context current";
        return false;
    }
    return true;
}

ofHeadlessContext::~ofHeadlessContext() { release(); }

// The context is let go first, since EGL puts off destroying one that is still current. Clearing
// the handles makes a second call do nothing, as when the destructor follows a failed
// construction.
void ofHeadlessContext::release() {
    if (!display_) return;
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface_) eglDestroySurface(display_, surface_);
    if (context_) eglDestroyContext(display_, context_);
    eglTerminate(display_);
    display_ = context_ = surface_ = nullptr;
}
