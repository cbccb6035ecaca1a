// The web surface's server thread: libsoup's HTTP and WebSocket handlers, the pages, the feedback tick.
#include "web/ofWebServerLoop.h"

#include "base/ofLog.h"
#include "osc/ofxOscEncode.h"
#include "osc/ofxOscPacketCheck.h"
#include "web/ofWebAccess.h"
#include "web/ofWebControlServer.h"
#include "web/ofWebPage.h"

#include <nlohmann/json.hpp>

#include <cstring>

namespace {

std::string controlsMessage(const std::vector<ofWebControl>& controls) {
    nlohmann::json list = nlohmann::json::array();
    for (const ofWebControl& control : controls) {
        list.push_back({{"address", control.address},
                        {"widget", ofWebWidgetName(control.widget)},
                        {"panel", control.panel},
                        {"caption", control.caption},
                        {"low", control.low},
                        {"high", control.high},
                        {"whole", control.whole}});
    }
    return nlohmann::json{{"controls", list}}.dump();
}

std::string describeListenError(const GError* error) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE)) return "address already in use";
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED)) return "permission denied";
    return error->message;
}

}  // namespace

ofWebClient::ofWebClient(SoupWebsocketConnection* connection, GSocket* socket, std::string peer,
                         const ofWebSurfaceSettings& limits)
    : connection(SOUP_WEBSOCKET_CONNECTION(g_object_ref(connection))),
      socket(G_SOCKET(g_object_ref(socket))),
      peer(std::move(peer)),
      messages(limits.pageMessagesPerSecond, limits.pageMessagesPerSecond),
      bytes(limits.pageBytesPerSecond, limits.pageBytesPerSecond) {}

ofWebClient::~ofWebClient() {
    g_signal_handlers_disconnect_matched(connection, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, nullptr);
    if (soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_OPEN) {
        soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
    }
    g_object_unref(socket);
    g_object_unref(connection);
}

ofWebServerLoop::ofWebServerLoop(std::string key, const ofWebSurfaceSettings& limits, ofxOscReceiver& receiver,
                                 const ofWebFeedback& feedback)
    : key_(std::move(key)),
      limits_(limits),
      receiver_(receiver),
      feedback_(feedback),
      context_(g_main_context_new()),
      loop_(g_main_loop_new(context_, FALSE)),
      encoded_(largestMessage) {}

// The context outlives run(), so that quit() is safe whenever it comes.
ofWebServerLoop::~ofWebServerLoop() {
    if (loop_) g_main_loop_unref(loop_);
    if (context_) g_main_context_unref(context_);
}

void ofWebServerLoop::run(int port, std::promise<std::pair<int, std::string>>& ready) {
    g_main_context_push_thread_default(context_);
    std::string error;
    if (!listen(port, error)) {
        ready.set_value({0, error});
    } else {
        GSList* uris = soup_server_get_uris(server_);
        const int bound = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : port;
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        GSource* tick = g_timeout_source_new(static_cast<guint>(feedbackInterval.count()));
        g_source_set_callback(tick, &ofWebServerLoop::onTick, this, nullptr);
        g_source_attach(tick, context_);
        ready.set_value({bound, ""});
        g_main_loop_run(loop_);
        g_source_destroy(tick);
        g_source_unref(tick);
    }
    pages_.clear();
    if (server_) {
        soup_server_disconnect(server_);
        g_object_unref(server_);
        server_ = nullptr;
    }
    if (feedbackBytes_) g_bytes_unref(feedbackBytes_);
    feedbackBytes_ = nullptr;
    // Let the closes and disconnections run out before the context goes.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
}

void ofWebServerLoop::quit() {
    g_main_context_invoke(
        context_, [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        loop_);
}

bool ofWebServerLoop::listen(int port, std::string& error) {
    server_ = soup_server_new("server-header", "Lumenograph", nullptr);
    // The WebSocket's path has its own entry, so the checks are added there too, to run before the handshake.
    soup_server_add_early_handler(server_, nullptr, &ofWebServerLoop::onRequest, this, nullptr);
    soup_server_add_early_handler(server_, "/ws", &ofWebServerLoop::onRequest, this, nullptr);
    soup_server_add_websocket_handler(server_, "/ws", nullptr, nullptr, &ofWebServerLoop::onWebSocket, this, nullptr);
    GError* failure = nullptr;
    if (soup_server_listen_all(server_, static_cast<guint>(port), static_cast<SoupServerListenOptions>(0), &failure)) {
        return true;
    }
    error = describeListenError(failure);
    g_error_free(failure);
    return false;
}

void ofWebServerLoop::onRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable* query,
                                gpointer self) {
    static_cast<ofWebServerLoop*>(self)->handleRequest(message, path, query);
}

void ofWebServerLoop::handleRequest(SoupServerMessage* message, const char* path, GHashTable* query) {
    if (std::strcmp(soup_server_message_get_method(message), SOUP_METHOD_GET) != 0) {
        return refuse(message, SOUP_STATUS_METHOD_NOT_ALLOWED);
    }
    const char* given = query ? static_cast<const char*>(g_hash_table_lookup(query, "key")) : nullptr;
    const bool keyed = given && ofWebKeyMatches(given, key_);
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    if (std::strcmp(path, "/ws") == 0) {
        const char* origin = soup_message_headers_get_one(headers, "Origin");
        const char* host = soup_message_headers_get_one(headers, "Host");
        if (!keyed || !ofWebOriginAllowed(origin, host)) return refuse(message, SOUP_STATUS_FORBIDDEN);
        if (pages_.size() >= mostPages) return refuse(message, SOUP_STATUS_SERVICE_UNAVAILABLE);
        return;  // on to the WebSocket handshake
    }
    const ofWebAsset* asset = ofWebFindAsset(path);
    if (!asset) return refuse(message, SOUP_STATUS_NOT_FOUND);
    // The page itself needs the key; its script and style hold nothing secret.
    if (asset->path == "/" && !keyed) return refuse(message, SOUP_STATUS_FORBIDDEN);
    SoupMessageHeaders* response = soup_server_message_get_response_headers(message);
    soup_message_headers_replace(response, "Cache-Control", "no-store");
    soup_message_headers_replace(response, "Referrer-Policy", "no-referrer");
    soup_message_headers_replace(response, "X-Frame-Options", "DENY");
    soup_message_headers_replace(response, "X-Content-Type-Options", "nosniff");
    soup_message_headers_replace(response, "Content-Security-Policy",
                                 "default-src 'self'; connect-src 'self'; frame-ancestors 'none'");
    soup_server_message_set_response(message, asset->contentType, SOUP_MEMORY_STATIC, asset->body.data(),
                                     asset->body.size());
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
}

void ofWebServerLoop::refuse(SoupServerMessage* message, guint status) {
    ++refused_;
    soup_server_message_set_status(message, status, nullptr);
}

void ofWebServerLoop::onWebSocket(SoupServer*, SoupServerMessage* message, const char*,
                                  SoupWebsocketConnection* connection, gpointer self) {
    static_cast<ofWebServerLoop*>(self)->addPage(message, connection);
}

void ofWebServerLoop::addPage(SoupServerMessage* message, SoupWebsocketConnection* connection) {
    const char* host = soup_server_message_get_remote_host(message);
    auto client = std::make_unique<ofWebClient>(connection, soup_server_message_get_socket(message),
                                                host ? host : "an unknown peer", limits_);
    soup_websocket_connection_set_max_incoming_payload_size(connection, largestMessage);
    g_signal_connect(connection, "message", G_CALLBACK(&ofWebServerLoop::onMessage), this);
    g_signal_connect(connection, "error", G_CALLBACK(&ofWebServerLoop::onError), this);
    g_signal_connect(connection, "closed", G_CALLBACK(&ofWebServerLoop::onClosed), this);
    pages_.emplace(connection, std::move(client));
    ++pagesConnected_;
    pagesNow_ = pages_.size();
    sendControls();
}

ofWebClient* ofWebServerLoop::clientOf(SoupWebsocketConnection* connection) {
    const auto found = pages_.find(connection);
    return found == pages_.end() ? nullptr : found->second.get();
}

void ofWebServerLoop::onMessage(SoupWebsocketConnection* connection, gint type, GBytes* data, gpointer self) {
    auto* loop = static_cast<ofWebServerLoop*>(self);
    if (ofWebClient* client = loop->clientOf(connection)) loop->handlePageMessage(*client, type, data);
}

void ofWebServerLoop::handlePageMessage(ofWebClient& client, gint type, GBytes* data) {
    if (type != SOUP_WEBSOCKET_DATA_BINARY) {
        return closeForViolation(client, SOUP_WEBSOCKET_CLOSE_UNSUPPORTED_DATA, "a text message (OSC is binary)");
    }
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(data, &size));
    if (!client.messages.take(1) || !client.bytes.take(static_cast<double>(size))) {
        ++droppedOverRate_;
        if (const std::uint64_t count = overRateLog_.record()) {
            ofLogWarning("web") << "dropped " << count << " message(s) over a page's rate limit since the last "
                                << "report; latest from " << client.peer;
        }
        return;
    }
    std::string error;
    if (!ofxOscCheckPacket(bytes, size, error)) {
        return closeForViolation(client, SOUP_WEBSOCKET_CLOSE_BAD_DATA, "not OSC: " + error);
    }
    ++messagesQueued_;
    receiver_.receiveDatagram(bytes, size);
}

void ofWebServerLoop::closeForViolation(ofWebClient& client, gushort code, const std::string& reason) {
    ++droppedBad_;
    if (const std::uint64_t count = badInputLog_.record()) {
        ofLogWarning("web") << "closed " << count << " page connection(s) for bad input since the last report; "
                            << "latest from " << client.peer << ": " << reason;
    }
    soup_websocket_connection_close(client.connection, code, nullptr);
}

void ofWebServerLoop::onError(SoupWebsocketConnection* connection, GError* error, gpointer self) {
    auto* loop = static_cast<ofWebServerLoop*>(self);
    ofWebClient* client = loop->clientOf(connection);
    if (!client) return;
    ++loop->droppedBad_;
    if (const std::uint64_t count = loop->badInputLog_.record()) {
        ofLogWarning("web") << "closed " << count << " page connection(s) for bad input since the last report; "
                            << "latest from " << client->peer << ": " << error->message;
    }
}

void ofWebServerLoop::onClosed(SoupWebsocketConnection* connection, gpointer self) {
    auto* loop = static_cast<ofWebServerLoop*>(self);
    loop->pages_.erase(connection);
    loop->pagesNow_ = loop->pages_.size();
}

gboolean ofWebServerLoop::onTick(gpointer self) {
    auto* loop = static_cast<ofWebServerLoop*>(self);
    loop->sendControls();
    loop->sendFeedback();
    return G_SOURCE_CONTINUE;
}

void ofWebServerLoop::setControls(const std::vector<ofWebControl>& controls) {
    std::string json = controlsMessage(controls);
    std::lock_guard<std::mutex> lock(controlsMutex_);
    if (json == controlsJson_) return;
    controlsJson_ = std::move(json);
    ++controlsVersion_;
}

void ofWebServerLoop::sendControls() {
    std::lock_guard<std::mutex> lock(controlsMutex_);
    for (auto& [connection, client] : pages_) {
        if (client->sentControls == controlsVersion_) continue;
        soup_websocket_connection_send_text(connection, controlsJson_.c_str());
        client->sentControls = controlsVersion_;
    }
}

// Each page gets the latest feedback when it differs from what the page last got, and only while its socket
// can take more: a page that reads slowly skips values rather than piling them up in memory.
void ofWebServerLoop::sendFeedback() {
    const std::uint64_t generation = feedback_.generation();
    if (generation != encodedGeneration_) {
        feedback_.snapshot(snapshot_);
        const std::size_t size = ofxOscEncodeBundle(snapshot_.data(), snapshot_.size(), encoded_.data(), encoded_.size());
        if (size == 0) return;
        if (feedbackBytes_) g_bytes_unref(feedbackBytes_);
        feedbackBytes_ = g_bytes_new(encoded_.data(), size);
        encodedGeneration_ = generation;
    }
    if (!feedbackBytes_) return;
    for (auto& [connection, client] : pages_) {
        if (client->sentGeneration == encodedGeneration_) continue;
        if (soup_websocket_connection_get_state(connection) != SOUP_WEBSOCKET_STATE_OPEN) continue;
        if (!(g_socket_condition_check(client->socket, G_IO_OUT) & G_IO_OUT)) continue;
        soup_websocket_connection_send_message(connection, SOUP_WEBSOCKET_DATA_BINARY, feedbackBytes_);
        client->sentGeneration = encodedGeneration_;
        feedbackBytesSent_ += g_bytes_get_size(feedbackBytes_);
    }
}

void ofWebServerLoop::readCounters(ofWebServerCounters& counters) const {
    counters.pagesConnected = pagesConnected_;
    counters.refused = refused_;
    counters.messagesQueued = messagesQueued_;
    counters.droppedOverRate = droppedOverRate_;
    counters.droppedBad = droppedBad_;
    counters.feedbackBytesSent = feedbackBytesSent_;
    counters.pagesNow = pagesNow_;
}
