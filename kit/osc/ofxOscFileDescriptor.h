/*
 * Holds a descriptor as a move-only value: a move hands over the number and leaves -1 behind, so
 * the emptied object's destructor closes nothing.
 */
#pragma once

#include <unistd.h>

#include <utility>

// Owns one file descriptor and closes it exactly once.
class ofxOscFileDescriptor {
public:
    ofxOscFileDescriptor() = default;
    explicit ofxOscFileDescriptor(int fd) : fd_(fd) {}
    ~ofxOscFileDescriptor() { close(); }
    ofxOscFileDescriptor(ofxOscFileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    ofxOscFileDescriptor& operator=(ofxOscFileDescriptor&& other) noexcept {
        // Without this test a self-move would close the descriptor and leave the object empty.
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

    bool isOpen() const { return fd_ >= 0; }
    int get() const { return fd_; }

private:
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    int fd_ = -1;
};
