#pragma once

// The application's slots, called by the frame loop on its one thread.
class ofBaseApp {
public:
    virtual ~ofBaseApp() = default;

    virtual void setup() {}
    virtual void update() {}
    virtual void draw() {}
    virtual void exit() {}
    // The show starts again from its beginning (a looped replay's next pass): the app puts its stage back as
    // it was before its first setup.
    virtual void startOver() {}

    virtual void windowResized(int w, int h) {}
    virtual void keyPressed(int key) {}
    // A key held down, pressed again by the keyboard's auto-repeat: a press like any other unless the app says.
    virtual void keyRepeated(int key) { keyPressed(key); }
    virtual void keyReleased(int key) {}
    virtual void mouseMoved(int x, int y) {}
    virtual void mouseDragged(int x, int y, int button) {}
    virtual void mousePressed(int x, int y, int button) {}
    virtual void mouseReleased(int x, int y, int button) {}
    virtual void dragEvent(const char* const* paths, int count) {}
    virtual void gotMessage(const char* message) {}
};
