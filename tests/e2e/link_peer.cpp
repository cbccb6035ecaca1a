// A second Link peer for the end-to-end suites: joins the session with the tempo given, prints "peers N" and
// "tempo BPM" as they change, and sets the session's tempo on a line
// "tempo BPM" read from standard input. Ends at the end of its input.
#include <ableton/Link.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const double startBpm = argc > 1 ? std::stod(argv[1]) : 120.0;
    ableton::Link link(startBpm);
    link.enable(true);
    std::atomic<bool> done{false};
    std::mutex mutex;
    double asked = 0;
    std::thread input([&] {
        std::string word;
        double bpm = 0;
        while (std::cin >> word >> bpm) {
            if (word != "tempo") continue;
            std::lock_guard lock(mutex);
            asked = bpm;
        }
        done = true;
    });
    std::size_t peers = 0;
    double shownBpm = 0;
    while (!done) {
        {
            std::lock_guard lock(mutex);
            if (asked > 0) {
                auto state = link.captureAppSessionState();
                state.setTempo(asked, link.clock().micros());
                link.commitAppSessionState(state);
                asked = 0;
            }
        }
        if (link.numPeers() != peers) {
            peers = link.numPeers();
            std::printf("peers %zu\n", peers);
        }
        const double bpm = link.captureAppSessionState().tempo();
        if (std::fabs(bpm - shownBpm) > 0.005) {
            shownBpm = bpm;
            std::printf("tempo %.3f\n", bpm);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    input.join();
    link.enable(false);
    return 0;
}
