#pragma once

#include <cstddef>

// Standard output written once a frame. Once installed, what the program writes to std::cout is gathered, and the
// lines of a frame leave together at its end (ofConsoleEndFrame) in one write, byte for byte as written, by the
// frame's own thread. A slow reader never holds the frame: it is given what it has room for and the rest waits for
// the next frame; past ofConsoleBacklogLimit bytes waiting, a frame's lines are dropped whole and counted on
// standard error. Lines written on other threads join the gathered output whole, at their newline.
void ofConsoleInstall();
// Writes the lines gathered so far, as far as the reader has room; the frame loop calls it after setup and after
// every frame.
void ofConsoleEndFrame();
// Writes everything gathered, waiting a second at most for a slow reader, and lets std::cout write straight
// through again until the next install; at every way out (it is also run at exit).
void ofConsoleFinish();
// Lets the whole lines gathered so far out, as far as the reader has room (without waiting for it), so that what is
// about to go to standard error comes after what was written to standard output before it. Standard error's stream
// and the kit's log call it, on any thread.
void ofConsoleFlushBeforeError();

inline constexpr std::size_t ofConsoleBacklogLimit = 4 * 1024 * 1024;
