#pragma once

// The defaults that several layers start from, each written here once: the window's size and the frame rate.
inline constexpr int ofDefaultWidth = 1024;
inline constexpr int ofDefaultHeight = 768;
inline constexpr double ofDefaultFrameRate = 60.0;
