#pragma once

#include <cstdint>

// What the server has seen since it started; read from any thread.
struct ofWebServerCounters {
    std::uint64_t pagesConnected = 0;
    std::uint64_t refused = 0;
    std::uint64_t messagesQueued = 0;
    std::uint64_t droppedOverRate = 0;
    std::uint64_t droppedBad = 0;
    std::uint64_t feedbackBytesSent = 0;
    std::uint64_t previewBytesSent = 0;
    std::uint64_t pagesNow = 0;
};
