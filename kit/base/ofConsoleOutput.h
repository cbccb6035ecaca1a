#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// The console's lines on their way out through one descriptor (standard output), written by the caller's thread
// without ever waiting long on a slow reader. A pipe or a FIFO is given at most the room it has, a socket what it
// takes without waiting; what is left waits for the next write. A file or a terminal is given everything. Past
// `backlogLimit` bytes waiting, the lines that do not fit are dropped whole. The descriptor's kind is read once, at
// construction, and its file status flags are left alone: the open file description is shared with whoever
// started the program.
// Gives `text` room for `bytes` and touches it, so that the process's memory does not grow as the text fills it.
void ofTakeRoomOnce(std::string& text, std::size_t bytes);

class ofConsoleOutput {
public:
    ofConsoleOutput(int fd, std::size_t backlogLimit);

    // Moves the whole lines of `text` that fit under the limit in behind those waiting, and the rest of it too when
    // it all fits. `text` is left empty with its room kept. Returns the lines dropped.
    std::uint64_t add(std::string& text);
    // One write (or send) of what the reader has room for.
    void write();
    // Writes until nothing waits or `most` has passed; returns whether nothing waits.
    bool drainFor(std::chrono::milliseconds most);
    std::size_t waiting() const { return backlog_.size() - written_; }

private:
    enum class Kind { Pipe, Socket, Whole };

    std::size_t pipeRoom() const;
    // The bytes done with: those the descriptor took, or all of them when it can take none ever again (no reader
    // left, an error), as nobody is there to tell.
    std::size_t writeSome(const char* text, std::size_t size) const;

    int fd_;
    Kind kind_;
    std::size_t limit_;
    // Its whole room is taken and touched at construction, and never given back: a frame's lines cost the heap
    // nothing, and the process's memory is the same whether the reader keeps up or has fallen behind by the limit.
    std::string backlog_;
    std::size_t written_ = 0;  // the bytes at backlog_'s start that have left already
};
