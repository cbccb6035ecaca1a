#pragma once

#include <iostream>

// Silences the program's console lines (one per spawned ball) for as long as it lives.
struct SilentConsole {
    SilentConsole() { std::cout.setstate(std::ios::badbit); }
    ~SilentConsole() { std::cout.clear(); }
};
