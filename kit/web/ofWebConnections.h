#pragma once

#include <libsoup/soup.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The surface's listening sockets and every TCP connection they accept, before libsoup sees them: at most
// `mostHttp` plain HTTP connections at once (one more is closed as it comes), and none of them kept past
// `idleTimeout`. A connection that becomes a page's WebSocket leaves this count; pages have their own limit.
// Closing a connection here closes its socket, whatever libsoup still holds of it, so no descriptor outlives it.
// Runs on the server's thread, in its GLib context.
class ofWebConnections {
public:
    using Clock = std::chrono::steady_clock;

    ofWebConnections(SoupServer* server, std::size_t mostHttp, Clock::duration idleTimeout);
    ~ofWebConnections();
    ofWebConnections(const ofWebConnections&) = delete;
    ofWebConnections& operator=(const ofWebConnections&) = delete;

    // Listens on `port` (0: any free one) on every interface, IPv4 and IPv6; the bound port, or 0 with `error`.
    int listen(int port, std::string& error);
    // The socket of the connection from `remote` (libsoup gives none for connections handed to it), or null.
    GSocket* socketOf(GSocketAddress* remote) const;
    // The connection of `socket` is a page from now on: no longer counted nor timed out here.
    void becamePage(GSocket* socket);
    // Closes the connections idle past the timeout and forgets those closed; call about once a second.
    void sweep(Clock::time_point now = Clock::now());

    std::size_t httpConnections() const;
    std::uint64_t refused() const { return refused_; }
    std::uint64_t timedOut() const { return timedOut_; }

private:
    struct Open {
        GSocketConnection* connection;  // weak: libsoup owns it
        Clock::time_point accepted;
        bool page;
    };

    static gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self);
    static void onFinalized(gpointer self, GObject* connection);
    void accept(GSocketConnection* connection);
    void forget(std::size_t index);

    SoupServer* server_;
    const std::size_t mostHttp_;
    const Clock::duration idleTimeout_;
    GSocketService* service_;
    std::vector<Open> open_;
    std::uint64_t refused_ = 0;
    std::uint64_t timedOut_ = 0;
};
