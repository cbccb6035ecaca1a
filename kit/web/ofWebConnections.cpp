// The surface's TCP connections: accepted here, counted, timed out, then handed to libsoup.
#include "web/ofWebConnections.h"

#include <algorithm>

namespace {

std::string describeListenError(const GError* error) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE)) return "address already in use";
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED)) return "permission denied";
    return error->message;
}

void closeConnection(GSocketConnection* connection) {
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
}

bool sameAddress(GSocketAddress* a, GSocketAddress* b) {
    if (!G_IS_INET_SOCKET_ADDRESS(a) || !G_IS_INET_SOCKET_ADDRESS(b)) return false;
    auto* x = G_INET_SOCKET_ADDRESS(a);
    auto* y = G_INET_SOCKET_ADDRESS(b);
    return g_inet_socket_address_get_port(x) == g_inet_socket_address_get_port(y) &&
           g_inet_address_equal(g_inet_socket_address_get_address(x), g_inet_socket_address_get_address(y));
}

}  // namespace

ofWebConnections::ofWebConnections(SoupServer* server, std::size_t mostHttp, Clock::duration idleTimeout)
    : server_(server), mostHttp_(mostHttp), idleTimeout_(idleTimeout), service_(g_socket_service_new()) {
    g_signal_connect(service_, "incoming", G_CALLBACK(&ofWebConnections::onIncoming), this);
}

ofWebConnections::~ofWebConnections() {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_signal_handlers_disconnect_matched(service_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    g_object_unref(service_);
    for (const Open& open : open_) g_object_weak_unref(G_OBJECT(open.connection), &ofWebConnections::onFinalized, this);
}

int ofWebConnections::listen(int port, std::string& error) {
    GError* failure = nullptr;
    GSocketListener* listener = G_SOCKET_LISTENER(service_);
    int bound = port;
    if (port == 0) {
        bound = g_socket_listener_add_any_inet_port(listener, nullptr, &failure);
    } else if (!g_socket_listener_add_inet_port(listener, static_cast<guint16>(port), nullptr, &failure)) {
        bound = 0;
    }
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
    return TRUE;
}

void ofWebConnections::accept(GSocketConnection* connection) {
    if (httpConnections() >= mostHttp_) {
        ++refused_;
        return closeConnection(connection);
    }
    // Known before libsoup takes it: libsoup may read and answer a request at once, within the hand-over.
    g_object_weak_ref(G_OBJECT(connection), &ofWebConnections::onFinalized, this);
    open_.push_back({connection, Clock::now(), false});
    GSocketAddress* local = g_socket_connection_get_local_address(connection, nullptr);
    GSocketAddress* remote = g_socket_connection_get_remote_address(connection, nullptr);
    const bool accepted =
        local && remote && soup_server_accept_iostream(server_, G_IO_STREAM(connection), local, remote, nullptr);
    if (local) g_object_unref(local);
    if (remote) g_object_unref(remote);
    if (accepted) return;
    const auto entry = std::find_if(open_.begin(), open_.end(),
                                    [connection](const Open& open) { return open.connection == connection; });
    if (entry != open_.end()) forget(static_cast<std::size_t>(entry - open_.begin()));
    closeConnection(connection);
}

void ofWebConnections::onFinalized(gpointer self, GObject* connection) {
    auto& open = static_cast<ofWebConnections*>(self)->open_;
    open.erase(std::remove_if(open.begin(), open.end(),
                              [connection](const Open& entry) { return G_OBJECT(entry.connection) == connection; }),
               open.end());
}

std::size_t ofWebConnections::httpConnections() const {
    return static_cast<std::size_t>(
        std::count_if(open_.begin(), open_.end(), [](const Open& entry) { return !entry.page; }));
}

GSocket* ofWebConnections::socketOf(GSocketAddress* remote) const {
    for (const Open& entry : open_) {
        GSocketAddress* address = g_socket_connection_get_remote_address(entry.connection, nullptr);
        const bool found = address && sameAddress(address, remote);
        if (address) g_object_unref(address);
        if (found) return g_socket_connection_get_socket(entry.connection);
    }
    return nullptr;
}

void ofWebConnections::becamePage(GSocket* socket) {
    for (Open& entry : open_) {
        if (g_socket_connection_get_socket(entry.connection) == socket) entry.page = true;
    }
}

void ofWebConnections::sweep(Clock::time_point now) {
    for (std::size_t i = open_.size(); i-- > 0;) {
        GSocketConnection* connection = open_[i].connection;
        if (g_io_stream_is_closed(G_IO_STREAM(connection))) {
            forget(i);
        } else if (!open_[i].page && now - open_[i].accepted >= idleTimeout_) {
            ++timedOut_;
            forget(i);
            closeConnection(connection);
        }
    }
}

void ofWebConnections::forget(std::size_t index) {
    g_object_weak_unref(G_OBJECT(open_[index].connection), &ofWebConnections::onFinalized, this);
    open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(index));
}
