// The surface's TCP connections: accepted here, counted per address, timed out, then handed to libsoup through
// a stream that follows what they send.
#include "web/ofWebConnections.h"

#include "web/ofWebGuardedStream.h"

#include <algorithm>

namespace {

// Takes TCP connections from a GLib socket service and either hands each to libsoup or closes it
// at once. An admitted connection is wrapped in a guarded stream and gets an entry in open_, the
// list that the limits, the timeouts and the socket lookup all read. An entry leaves the list when
// its stream goes away and the weak reference reports it, or through forget, which takes that weak
// reference back first. Entries marked as pages stay in the list, but the counts and the timeouts
// pass over them.
std::string describeListenError(const GError* error) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE)) return "address already in use";
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED)) return "permission denied";
    return error->message;
}

constexpr int acceptQueue = 256;

void closeConnection(GSocketConnection* connection) {
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
}

// The host part of a remote address, as text: what the limit per address counts by.
std::string hostOf(GSocketAddress* remote) {
    // Remotes without an internet address share the empty text, so the limit counts them together
    // as one address.
    if (!G_IS_INET_SOCKET_ADDRESS(remote)) return "";
    gchar* text = g_inet_address_to_string(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(remote)));
    std::string host(text);
    g_free(text);
    return host;
}

// Both port and address must match, because several connections from one host differ only in their
// port.
bool sameAddress(GSocketAddress* a, GSocketAddress* b) {
    if (!G_IS_INET_SOCKET_ADDRESS(a) || !G_IS_INET_SOCKET_ADDRESS(b)) return false;
    auto* x = G_INET_SOCKET_ADDRESS(a);
    auto* y = G_INET_SOCKET_ADDRESS(b);
    return g_inet_socket_address_get_port(x) == g_inet_socket_address_get_port(y) &&
           g_inet_address_equal(g_inet_socket_address_get_address(x), g_inet_socket_address_get_address(y));
}

}  // namespace

ofWebConnections::ofWebConnections(SoupServer* server, const ofWebSurfaceSettings& limits,
                                   std::size_t largestMessage)
    : server_(server),
      mostHttp_(limits.mostHttpConnections),
      mostHttpPerAddress_(limits.mostHttpConnectionsPerAddress),
      idleTimeout_(limits.httpTimeout),
      headTimeout_(limits.headTimeout),
      largestMessage_(largestMessage),
      service_(g_socket_service_new()) {
    g_signal_connect(service_, "incoming", G_CALLBACK(&ofWebConnections::onIncoming), this);
}

ofWebConnections::~ofWebConnections() {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    // The handler carries a bare `this`, so it is disconnected in case anything else still holds
    // the service.
    g_signal_handlers_disconnect_matched(service_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    g_object_unref(service_);
    // libsoup may keep the streams longer than this object lives; without this their notification
    // would reach a destroyed list.
    for (const Open& open : open_) g_object_weak_unref(G_OBJECT(open.stream), &ofWebConnections::onFinalized, this);
}

int ofWebConnections::listen(int port, std::string& error) {
    GError* failure = nullptr;
    GSocketListener* listener = G_SOCKET_LISTENER(service_);
    // GLib's queue of ten makes a burst of connections wait a second each for the kernel to retry them; with room
    // for a burst, each is accepted at once and the limits above decide.
    g_socket_listener_set_backlog(listener, acceptQueue);
    int bound = port;
    if (port == 0) {
        bound = g_socket_listener_add_any_inet_port(listener, nullptr, &failure);
    } else if (!g_socket_listener_add_inet_port(listener, static_cast<guint16>(port), nullptr, &failure)) {
        bound = 0;
    }
    // Both branches leave 0 in `bound` on failure, and only then is `failure` set.
    if (bound == 0) {
        error = describeListenError(failure);
        g_error_free(failure);
        return 0;
    }
    g_socket_service_start(service_);
    return bound;
}

gboolean ofWebConnections::onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
    static_cast<ofWebConnections*>(self)->accept(connection);
    // TRUE tells GLib the connection is dealt with, so no further handler is run for it.
    return TRUE;
}

void ofWebConnections::accept(GSocketConnection* connection) {
    GSocketAddress* local = g_socket_connection_get_local_address(connection, nullptr);
    GSocketAddress* remote = g_socket_connection_get_remote_address(connection, nullptr);
    const std::string address = remote ? hostOf(remote) : "";
    GIOStream* stream = nullptr;
    if (local && remote && roomFor(address)) {
        stream = ofWebGuardStream(connection, largestMessage_);
        // Known before libsoup takes it: libsoup may read and answer a request at once, within the hand-over.
        g_object_weak_ref(G_OBJECT(stream), &ofWebConnections::onFinalized, this);
        open_.push_back({stream, Clock::now(), address, false});
        if (!soup_server_accept_iostream(server_, stream, local, remote, nullptr)) {
            forget(open_.size() - 1);
            closeConnection(connection);
        }
        // Gives up the reference from ofWebGuardStream, leaving the stream to libsoup. If libsoup
        // refused it, the entry and its weak reference are already gone, so the stream's end
        // touches nothing here.
        g_object_unref(stream);
    } else {
        ++refused_;
        closeConnection(connection);
    }
    if (local) g_object_unref(local);
    if (remote) g_object_unref(remote);
}

bool ofWebConnections::roomFor(const std::string& address) const {
    // Pages are left out here as in the total. With 4 allowed per address, a host holding 3 plain
    // connections and 2 pages still gets one more; with 4 plain ones it does not.
    const auto fromAddress = std::count_if(open_.begin(), open_.end(), [&address](const Open& entry) {
        return !entry.page && entry.address == address;
    });
    return httpConnections() < mostHttp_ && static_cast<std::size_t>(fromAddress) < mostHttpPerAddress_;
}

// GObject has already used up the weak reference when it calls this, so the entry is erased
// directly; forget would try to remove a reference that no longer exists.
void ofWebConnections::onFinalized(gpointer self, GObject* stream) {
    auto& open = static_cast<ofWebConnections*>(self)->open_;
    open.erase(std::remove_if(open.begin(), open.end(),
                              [stream](const Open& entry) { return G_OBJECT(entry.stream) == stream; }),
               open.end());
}

std::size_t ofWebConnections::httpConnections() const {
    return static_cast<std::size_t>(
        std::count_if(open_.begin(), open_.end(), [](const Open& entry) { return !entry.page; }));
}

GSocket* ofWebConnections::socketOf(GSocketAddress* remote) const {
    for (const Open& entry : open_) {
        GSocketConnection* connection = ofWebGuardedConnection(entry.stream);
        GSocketAddress* address = g_socket_connection_get_remote_address(connection, nullptr);
        const bool found = address && sameAddress(address, remote);
        if (address) g_object_unref(address);
        // The socket is borrowed from its connection: the caller gets no reference to release.
        if (found) return g_socket_connection_get_socket(connection);
    }
    return nullptr;
}

void ofWebConnections::becamePage(GSocket* socket) {
    for (Open& entry : open_) {
        if (g_socket_connection_get_socket(ofWebGuardedConnection(entry.stream)) == socket) entry.page = true;
    }
}

void ofWebConnections::sweep(Clock::time_point now) {
    // Goes from the back because forget erases in place: removing entry 3 of 0..4 moves entry 4
    // down to 3, and that one has been looked at already.
    for (std::size_t i = open_.size(); i-- > 0;) {
        GSocketConnection* connection = ofWebGuardedConnection(open_[i].stream);
        // A closed connection can still have an entry while libsoup holds its stream; dropping it
        // here frees its place in the limits.
        if (g_io_stream_is_closed(G_IO_STREAM(connection))) {
            forget(i);
        } else if (timedOut(open_[i], now)) {
            ++timedOut_;
            // forget releases no ownership, so `connection`, fetched before the entry went, is
            // still held by its stream and can be closed next.
            forget(i);
            closeConnection(connection);
        }
    }
}

bool ofWebConnections::timedOut(const Open& open, Clock::time_point now) const {
    if (open.page) return false;
    const Clock::duration age = now - open.accepted;
    // Age runs from acceptance, not from the last byte. With limits of 5 s for the head and 30 s
    // overall, an unfinished head ends the connection at 5 s, and a finished one lets it stay
    // until 30 s.
    return age >= idleTimeout_ || (age >= headTimeout_ && !ofWebGuardedHeadFinished(open.stream));
}

void ofWebConnections::forget(std::size_t index) {
    // Must come before the erase, which destroys the entry that holds the stream's pointer.
    g_object_weak_unref(G_OBJECT(open_[index].stream), &ofWebConnections::onFinalized, this);
    open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(index));
}
