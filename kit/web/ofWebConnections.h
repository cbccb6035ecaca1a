#pragma once

#include <libsoup/soup.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "web/ofWebSurfaceSettings.h"

// The surface's listening sockets and every TCP connection they accept, before libsoup sees them: at most
// `mostHttpConnections` plain HTTP connections at once, and `mostHttpConnectionsPerAddress` from one address (one
// more is closed as it comes); none kept past `httpTimeout`, nor past `headTimeout` while its request's head is
// unfinished. A connection that becomes a page's WebSocket leaves this count; pages have their own limit. Each
// connection is handed to libsoup through a stream that refuses a WebSocket message over `largestMessage` as its
// bytes are read. Closing a connection here closes its socket, whatever libsoup still holds of it, so no
// descriptor outlives it. Runs on the server's thread, in its GLib context.
class ofWebConnections {
public:
    using Clock = std::chrono::steady_clock;

    ofWebConnections(SoupServer* server, const ofWebSurfaceSettings& limits, std::size_t largestMessage);
    ~ofWebConnections();
    ofWebConnections(const ofWebConnections&) = delete;
    ofWebConnections& operator=(const ofWebConnections&) = delete;

    // Listens on `port` (0: any free one) on every interface, IPv4 and IPv6; the bound port, or 0 with `error`.
    int listen(int port, std::string& error);
    // The socket of the connection from `remote` (libsoup gives none for connections handed to it), or null.
    GSocket* socketOf(GSocketAddress* remote) const;
    // The connection of `socket` is a page from now on: no longer counted nor timed out here.
    void becamePage(GSocket* socket);
    // Closes the connections past their timeouts and forgets those closed; call about once a second.
    void sweep(Clock::time_point now = Clock::now());

    std::size_t httpConnections() const;
    std::uint64_t refused() const { return refused_; }
    std::uint64_t timedOut() const { return timedOut_; }

private:
    struct Open {
        GIOStream* stream;  // weak: libsoup owns it, and it owns the connection
        Clock::time_point accepted;
        std::string address;
        bool page;
    };

    static gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self);
    static void onFinalized(gpointer self, GObject* stream);
    void accept(GSocketConnection* connection);
    bool roomFor(const std::string& address) const;
    bool timedOut(const Open& open, Clock::time_point now) const;
    void forget(std::size_t index);

    SoupServer* server_;
    const std::size_t mostHttp_;
    const std::size_t mostHttpPerAddress_;
    const Clock::duration idleTimeout_;
    const Clock::duration headTimeout_;
    const std::size_t largestMessage_;
    GSocketService* service_;
    std::vector<Open> open_;
    std::uint64_t refused_ = 0;
    std::uint64_t timedOut_ = 0;
};
