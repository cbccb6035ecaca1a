#pragma once

#include <libsoup/soup.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/ofRateLimiter.h"
#include "osc/ofxOscReceiver.h"
#include "web/ofWebConnections.h"
#include "web/ofWebControl.h"
#include "web/ofWebFeedback.h"
#include "web/ofWebServerCounters.h"
#include "web/ofWebSurfaceSettings.h"
#include "web/ofWebTokenBucket.h"

// The server's side of one page: its socket, its rate limits and the feedback it has been sent.
struct ofWebClient {
    ofWebClient(SoupWebsocketConnection* connection, GSocket* socket, std::string peer,
                const ofWebSurfaceSettings& limits);
    ~ofWebClient();
    ofWebClient(const ofWebClient&) = delete;
    ofWebClient& operator=(const ofWebClient&) = delete;

    SoupWebsocketConnection* connection;
    GSocket* socket;
    const std::string peer;
    ofWebTokenBucket messages;
    ofWebTokenBucket bytes;
    std::uint64_t sentGeneration = 0;
    std::uint64_t sentControls = 0;
    // Whether the page shows the stage's preview, and the last picture it was sent.
    bool watchesPreview = false;
    std::uint64_t sentPreview = 0;
};

// Everything the server's thread owns: the GLib context and loop, libsoup's server, the pages. Built and run
// on that thread by run(); quit() is the one call from another thread.
class ofWebServerLoop {
public:
    // Every page is sent feedback at most this often.
    static constexpr std::chrono::milliseconds feedbackInterval{33};
    // A WebSocket message larger than this, whole or in fragments, closes its connection as its frames come.
    static constexpr std::size_t largestMessage = 65536;
    static constexpr std::size_t mostPages = 64;

    // `keyPlace` tells a refused browser where the key is kept, never the key itself.
    ofWebServerLoop(std::string key, std::string keyPlace, const ofWebSurfaceSettings& limits,
                    ofxOscReceiver& receiver, const ofWebFeedback& feedback);
    ~ofWebServerLoop();

    // Listens on `port` on every interface, settles `ready` with the bound port (or an error), then serves
    // until quit().
    void run(int port, std::promise<std::pair<int, std::string>>& ready);
    void quit();

    void setControls(const std::vector<ofWebControl>& controls);
    void readCounters(ofWebServerCounters& counters) const;
    // Whether any page shows the preview now. Any thread.
    bool previewWatched() const { return previewWatchers_ > 0; }
    // Keeps `jpeg` as the latest preview picture, sent to the pages that show the preview. Any thread.
    void publishPreview(const std::vector<std::uint8_t>& jpeg);

private:
    static void onRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable* query, gpointer self);
    static void onWebSocket(SoupServer*, SoupServerMessage* message, const char* path,
                            SoupWebsocketConnection* connection, gpointer self);
    static void onMessage(SoupWebsocketConnection* connection, gint type, GBytes* data, gpointer self);
    static void onError(SoupWebsocketConnection* connection, GError* error, gpointer self);
    static void onClosed(SoupWebsocketConnection* connection, gpointer self);
    static gboolean onTick(gpointer self);

    int listen(int port, std::string& error);
    void handleRequest(SoupServerMessage* message, const char* path);
    bool keyed(SoupServerMessage* message) const;
    void refuse(SoupServerMessage* message, guint status, const char* reason = nullptr);
    void refuseBody(SoupServerMessage* message);
    void addPage(SoupServerMessage* message, SoupWebsocketConnection* connection);
    void handlePageMessage(ofWebClient& client, gint type, GBytes* data);
    void closeForViolation(ofWebClient& client, gushort code, const std::string& reason);
    void sendControls();
    void sendFeedback();
    void sendPreview();
    void takeOwnMessages(ofWebClient& client);
    void countPreviewWatchers();
    static bool canTakeMore(const ofWebClient& client);
    ofWebClient* clientOf(SoupWebsocketConnection* connection);

    const std::string key_;
    const std::string keyPlace_;
    // The settings for their limits on each page (messages and bytes a second).
    const ofWebSurfaceSettings limits_;
    ofxOscReceiver& receiver_;
    const ofWebFeedback& feedback_;

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    SoupServer* server_ = nullptr;
    std::unique_ptr<ofWebConnections> connections_;
    std::map<SoupWebsocketConnection*, std::unique_ptr<ofWebClient>> pages_;

    // The controls as the page's first message, set from any thread.
    mutable std::mutex controlsMutex_;
    std::string controlsJson_;
    std::uint64_t controlsVersion_ = 0;

    // The feedback encoded once for every page.
    std::vector<ofxOscMessage> snapshot_;
    // A page's message decoded, kept to spare allocations.
    std::vector<ofxOscMessage> decoded_;
    std::vector<char> encoded_;
    GBytes* feedbackBytes_ = nullptr;
    std::uint64_t encodedGeneration_ = 0;

    // The latest preview picture, set from any thread.
    mutable std::mutex previewMutex_;
    GBytes* preview_ = nullptr;
    std::uint64_t previewGeneration_ = 0;
    std::atomic<std::size_t> previewWatchers_{0};

    std::atomic<std::uint64_t> pagesConnected_{0}, refused_{0}, messagesQueued_{0}, droppedOverRate_{0},
        droppedBad_{0}, feedbackBytesSent_{0}, previewBytesSent_{0}, pagesNow_{0};
    ofRateLimiter overRateLog_;
    ofRateLimiter badInputLog_;
};
