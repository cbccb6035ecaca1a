// The web surface's server thread: libsoup's HTTP and WebSocket handlers, the pages, the feedback tick.
#include "web/ofWebServerLoop.h"

#include "base/ofLog.h"
#include "osc/ofxOscDecode.h"
#include "osc/ofxOscEncode.h"
#include "web/ofWebAccess.h"
#include "web/ofWebPage.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>

namespace {

// A page's message to the server itself, never queued for the instrument: `/preview 1` shows the preview,
// `/preview 0` hides it.
constexpr const char* previewAddress = "/preview";

// A switch's message: on for a first argument, int or float, other than 0.
bool switchedOn(const ofxOscMessage& message) {
    if (message.getNumArgs() == 0) return false;
    switch (message.getArgType(0)) {
        case OFXOSC_TYPE_INT32: return message.getArgAsInt32(0) != 0;
        case OFXOSC_TYPE_FLOAT: return message.getArgAsFloat(0) != 0;
        default: return false;
    }
}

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

// A page closed or dropped by its browser (a tab closed, a phone asleep): no fault of the page's.
bool pageWentAway(const GError* error) {
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_BROKEN_PIPE) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_CONNECTED) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
}

// Whether a request announces a body: none of the surface's addresses takes one.
bool carriesBody(SoupMessageHeaders* headers) {
    switch (soup_message_headers_get_encoding(headers)) {
        case SOUP_ENCODING_NONE: return false;
        case SOUP_ENCODING_CONTENT_LENGTH: return soup_message_headers_get_content_length(headers) != 0;
        default: return true;
    }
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

ofWebServerLoop::ofWebServerLoop(std::string key, std::string keyPlace, const ofWebSurfaceSettings& limits,
                                 ofxOscReceiver& receiver, const ofWebFeedback& feedback)
    : key_(std::move(key)),
      keyPlace_(std::move(keyPlace)),
      limits_(limits),
      receiver_(receiver),
      feedback_(feedback),
      context_(g_main_context_new()),
      loop_(g_main_loop_new(context_, FALSE)),
      encoded_(largestMessage) {}

// The context outlives run(), so that quit() is safe whenever it comes.
ofWebServerLoop::~ofWebServerLoop() {
    if (preview_) g_bytes_unref(preview_);
    if (loop_) g_main_loop_unref(loop_);
    if (context_) g_main_context_unref(context_);
}

void ofWebServerLoop::run(int port, std::promise<std::pair<int, std::string>>& ready) {
    g_main_context_push_thread_default(context_);
    std::string error;
    const int bound = listen(port, error);
    if (bound == 0) {
        ready.set_value({0, error});
    } else {
        GSource* tick = g_timeout_source_new(static_cast<guint>(feedbackInterval.count()));
        g_source_set_callback(tick, &ofWebServerLoop::onTick, this, nullptr);
        g_source_attach(tick, context_);
        ready.set_value({bound, ""});
        g_main_loop_run(loop_);
        g_source_destroy(tick);
        g_source_unref(tick);
    }
    pages_.clear();
    connections_.reset();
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

int ofWebServerLoop::listen(int port, std::string& error) {
    server_ = soup_server_new("server-header", "Lumenograph", nullptr);
    // The WebSocket's path has its own entry, so the checks are added there too, to run before the handshake.
    soup_server_add_early_handler(server_, nullptr, &ofWebServerLoop::onRequest, this, nullptr);
    soup_server_add_early_handler(server_, "/ws", &ofWebServerLoop::onRequest, this, nullptr);
    soup_server_add_websocket_handler(server_, "/ws", nullptr, nullptr, &ofWebServerLoop::onWebSocket, this, nullptr);
    // A page's messages are a few bytes of OSC: uncompressed, a message's size is what its frames announce, which
    // the connections check as the bytes come, and no small message inflates into a large one.
    soup_server_remove_websocket_extension(server_, SOUP_TYPE_WEBSOCKET_EXTENSION_DEFLATE);
    connections_ = std::make_unique<ofWebConnections>(server_, limits_, largestMessage);
    return connections_->listen(port, error);
}

void ofWebServerLoop::onRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                                gpointer self) {
    static_cast<ofWebServerLoop*>(self)->handleRequest(message, path);
}

void ofWebServerLoop::handleRequest(SoupServerMessage* message, const char* path) {
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    if (carriesBody(headers)) return refuseBody(message);
    if (std::strcmp(soup_server_message_get_method(message), SOUP_METHOD_GET) != 0) {
        return refuse(message, SOUP_STATUS_METHOD_NOT_ALLOWED);
    }
    const std::string keyNeeded = "This address needs the control surface's key, as in the address the instrument "
                                  "gave at start (?key=...). " + keyPlace_ + "\n";
    if (std::strcmp(path, "/ws") == 0) {
        const char* origin = soup_message_headers_get_one(headers, "Origin");
        const char* host = soup_message_headers_get_one(headers, "Host");
        if (!keyed(message)) return refuse(message, SOUP_STATUS_FORBIDDEN, keyNeeded.c_str());
        if (!ofWebOriginAllowed(origin, host)) {
            return refuse(message, SOUP_STATUS_FORBIDDEN, "A page of another site may not use the control surface.\n");
        }
        if (pages_.size() >= mostPages) return refuse(message, SOUP_STATUS_SERVICE_UNAVAILABLE);
        return;  // on to the WebSocket handshake
    }
    const ofWebAsset* asset = ofWebFindAsset(path);
    if (!asset) return refuse(message, SOUP_STATUS_NOT_FOUND);
    // The page itself needs the key; its script and style hold nothing secret.
    if (asset->path == "/" && !keyed(message)) return refuse(message, SOUP_STATUS_FORBIDDEN, keyNeeded.c_str());
    SoupMessageHeaders* response = soup_server_message_get_response_headers(message);
    // One answer a connection: libsoup does not notice a kept-alive connection that the browser closes.
    soup_message_headers_replace(response, "Connection", "close");
    soup_message_headers_replace(response, "Cache-Control", "no-store");
    soup_message_headers_replace(response, "Referrer-Policy", "no-referrer");
    soup_message_headers_replace(response, "X-Frame-Options", "DENY");
    soup_message_headers_replace(response, "X-Content-Type-Options", "nosniff");
    // The preview's pictures are shown from blob: addresses.
    soup_message_headers_replace(
        response, "Content-Security-Policy",
        "default-src 'self'; connect-src 'self'; img-src 'self' blob:; frame-ancestors 'none'");
    soup_server_message_set_response(message, asset->contentType, SOUP_MEMORY_STATIC, asset->body.data(),
                                     asset->body.size());
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
}

// The key as the raw query gives it, decoded whole: a NUL in it makes it another key, not a shorter one.
bool ofWebServerLoop::keyed(SoupServerMessage* message) const {
    return ofWebQueryHoldsKey(g_uri_get_query(soup_server_message_get_uri(message)), key_);
}

void ofWebServerLoop::refuse(SoupServerMessage* message, guint status, const char* reason) {
    ++refused_;
    soup_message_headers_replace(soup_server_message_get_response_headers(message), "Connection", "close");
    if (reason) {
        soup_server_message_set_response(message, "text/plain; charset=utf-8", SOUP_MEMORY_COPY, reason,
                                         std::strlen(reason));
    }
    soup_server_message_set_status(message, status, nullptr);
}

// libsoup would read a body whole before the answer goes: the answer goes now and the connection is shut, so
// not one byte of the body is read.
void ofWebServerLoop::refuseBody(SoupServerMessage* message) {
    refuse(message, SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE);
    static constexpr char answer[] = "HTTP/1.1 413 Content Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    GSocket* socket = connections_->socketOf(soup_server_message_get_remote_address(message));
    if (!socket) return;
    g_socket_send(socket, answer, sizeof answer - 1, nullptr, nullptr);
    g_socket_shutdown(socket, TRUE, TRUE, nullptr);
}

void ofWebServerLoop::onWebSocket(SoupServer*, SoupServerMessage* message, const char*,
                                  SoupWebsocketConnection* connection, gpointer self) {
    static_cast<ofWebServerLoop*>(self)->addPage(message, connection);
}

void ofWebServerLoop::addPage(SoupServerMessage* message, SoupWebsocketConnection* connection) {
    const char* host = soup_server_message_get_remote_host(message);
    GSocket* socket = connections_->socketOf(soup_server_message_get_remote_address(message));
    if (!socket) return soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_SERVER_ERROR, nullptr);
    connections_->becamePage(socket);
    auto client = std::make_unique<ofWebClient>(connection, socket, host ? host : "an unknown peer", limits_);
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
    std::string error;
    decoded_.clear();
    if (!ofxOscDecodeDatagram(bytes, size, decoded_, error)) {
        return closeForViolation(client, SOUP_WEBSOCKET_CLOSE_BAD_DATA, "not OSC: " + error);
    }
    // Every message of a bundle counts against the page's budget, not the bundle as one.
    const std::size_t count = decoded_.size();
    if (!client.messages.take(static_cast<double>(count)) || !client.bytes.take(static_cast<double>(size))) {
        droppedOverRate_ += count;
        if (const std::uint64_t dropped = overRateLog_.record(count)) {
            ofLogWarning("web") << "dropped " << dropped << " message(s) over a page's rate limit since the last "
                                << "report; latest from " << client.peer;
        }
        return;
    }
    takeOwnMessages(client);
    if (decoded_.empty()) return;
    messagesQueued_ += decoded_.size();
    receiver_.enqueue(decoded_);
}

// Takes the messages meant for the server out of those decoded.
void ofWebServerLoop::takeOwnMessages(ofWebClient& client) {
    const auto own = std::remove_if(decoded_.begin(), decoded_.end(), [&client](const ofxOscMessage& message) {
        if (message.getAddress() != previewAddress) return false;
        client.watchesPreview = switchedOn(message);
        return true;
    });
    if (own == decoded_.end()) return;
    decoded_.erase(own, decoded_.end());
    countPreviewWatchers();
}

// With no page watching, the last picture goes: the next page to watch is shown the stage as it is then.
void ofWebServerLoop::countPreviewWatchers() {
    previewWatchers_ = static_cast<std::size_t>(
        std::count_if(pages_.begin(), pages_.end(), [](const auto& page) { return page.second->watchesPreview; }));
    if (previewWatchers_ > 0) return;
    std::lock_guard<std::mutex> lock(previewMutex_);
    if (preview_) g_bytes_unref(preview_);
    preview_ = nullptr;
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
    if (!client || pageWentAway(error)) return;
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
    loop->countPreviewWatchers();
}

gboolean ofWebServerLoop::onTick(gpointer self) {
    auto* loop = static_cast<ofWebServerLoop*>(self);
    loop->sendControls();
    loop->sendFeedback();
    loop->sendPreview();
    loop->connections_->sweep();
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
        if (client->sentGeneration == encodedGeneration_ || !canTakeMore(*client)) continue;
        soup_websocket_connection_send_message(connection, SOUP_WEBSOCKET_DATA_BINARY, feedbackBytes_);
        client->sentGeneration = encodedGeneration_;
        feedbackBytesSent_ += g_bytes_get_size(feedbackBytes_);
    }
}

bool ofWebServerLoop::canTakeMore(const ofWebClient& client) {
    return soup_websocket_connection_get_state(client.connection) == SOUP_WEBSOCKET_STATE_OPEN &&
           (g_socket_condition_check(client.socket, G_IO_OUT) & G_IO_OUT);
}

void ofWebServerLoop::publishPreview(const std::vector<std::uint8_t>& jpeg) {
    GBytes* picture = g_bytes_new(jpeg.data(), jpeg.size());
    std::lock_guard<std::mutex> lock(previewMutex_);
    if (preview_) g_bytes_unref(preview_);
    preview_ = picture;
    ++previewGeneration_;
}

// The latest picture, as a binary message of its own (a JPEG starts with 0xFF, an OSC packet with '/' or '#'), to
// each page that shows the preview and has not had it, while its socket can take more: a slow page skips pictures.
void ofWebServerLoop::sendPreview() {
    if (!previewWatched()) return;
    std::lock_guard<std::mutex> lock(previewMutex_);
    if (!preview_) return;
    for (auto& [connection, client] : pages_) {
        if (!client->watchesPreview || client->sentPreview == previewGeneration_ || !canTakeMore(*client)) continue;
        soup_websocket_connection_send_message(connection, SOUP_WEBSOCKET_DATA_BINARY, preview_);
        client->sentPreview = previewGeneration_;
        previewBytesSent_ += g_bytes_get_size(preview_);
    }
}

void ofWebServerLoop::readCounters(ofWebServerCounters& counters) const {
    counters.pagesConnected = pagesConnected_;
    counters.refused = refused_;
    counters.messagesQueued = messagesQueued_;
    counters.droppedOverRate = droppedOverRate_;
    counters.droppedBad = droppedBad_;
    counters.feedbackBytesSent = feedbackBytesSent_;
    counters.previewBytesSent = previewBytesSent_;
    counters.pagesNow = pagesNow_;
}
