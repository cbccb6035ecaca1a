#pragma once

#include <cstddef>
#include <cstdint>

// Standard output written once a frame. Once installed, what the program writes to std::cout is gathered, and the
// lines of a frame leave together at its end (ofConsoleEndFrame) in one write, byte for byte as written. A writer
// thread does the writing, so the frame never waits on a slow reader: frames that come while it is still writing
// are joined into its next write, and past ofConsoleBacklogLimit bytes waiting, a frame's lines are dropped and
// counted on standard error rather than held. Lines written on other threads join the gathered output whole, at
// their newline.
void ofConsoleInstall();
// Hands the lines gathered so far to the writer; the frame loop calls it after setup and after every frame.
void ofConsoleEndFrame();
// Writes everything gathered and waits until it is written, and lets std::cout write straight through again until
// the next install; at every way out (it is also run at exit).
void ofConsoleFinish();
// Lets the lines gathered so far out, waiting a moment for them, so that what is about to go to standard error comes
// after what was written to standard output before it. Standard error's stream and the kit's log call it.
void ofConsoleFlushBeforeError();
// Writes to standard output so far.
std::uint64_t ofConsoleWrites();

inline constexpr std::size_t ofConsoleBacklogLimit = 64 * 1024 * 1024;
