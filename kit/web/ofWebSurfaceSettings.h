#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// How the web control surface is served.
struct ofWebSurfaceSettings {
    bool enabled = false;
    // TCP port on every interface, IPv4 and IPv6; 0 takes any free port.
    int port = 8080;
    // The key that pages and sockets must show; empty: the key kept in the user's config folder.
    std::string key;
    // Each page may send this many WebSocket messages a second, with as many at once; past that they are dropped.
    double pageMessagesPerSecond = 1000;
    // And this many bytes a second, with as many at once.
    double pageBytesPerSecond = 256 * 1024;
    // An HTTP connection that is not a page is closed this long after it was opened, answered or not.
    std::chrono::seconds httpTimeout{30};
    // And this long after it was opened when its request's head has not come whole by then.
    std::chrono::seconds headTimeout{5};
    // Plain HTTP connections open at once (pages apart); one more is closed as it comes.
    std::size_t mostHttpConnections = 64;
    // Of those, from any one address: a browser opens six at most, so one address's idle or slow connections
    // leave room for every other's.
    std::size_t mostHttpConnectionsPerAddress = 12;
};
