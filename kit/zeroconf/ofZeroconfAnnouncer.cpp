// Zeroconf announcements through the Avahi daemon's client library, on Avahi's own polling thread.
#include "zeroconf/ofZeroconfAnnouncer.h"

#include "base/ofLog.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

namespace {

// Keeps a list of services and registers the whole list with Avahi as one entry group. The app's
// thread changes the list in announce() under the poll's lock and calls publish(). Avahi's thread
// calls publish() again from onClientState() when the daemon gets ready and, through rename(),
// after a name collision. As publish() rebuilds the group from the list, repeated calls do not add
// up.
const char* const module = "ofZeroconf";

}  // namespace

// The client, its polling thread and the services announced. Avahi calls back on its thread with the poll's
// lock held; the app's thread takes that lock for every change.
struct ofZeroconfAnnouncer::Daemon {
    struct Service {
        std::string type;
        int port = 0;
    };

    ~Daemon() {
        // Stopping the thread first: no callback runs while the client and its groups are freed.
        if (poll) avahi_threaded_poll_stop(poll);
        if (client) avahi_client_free(client);  // frees the group with it, withdrawing the announcements
        if (poll) avahi_threaded_poll_free(poll);
    }

    // On failure the handles made so far stay set; announce() then drops the Daemon, whose
    // destructor frees them.
    bool start(std::string& error) {
        poll = avahi_threaded_poll_new();
        if (!poll) {
            error = "cannot start a polling thread";
            return false;
        }
        int code = 0;
        // AVAHI_CLIENT_NO_FAIL lets the client wait in the connecting state for a daemon that is
        // not up yet, instead of failing here.
        client = avahi_client_new(avahi_threaded_poll_get(poll), AVAHI_CLIENT_NO_FAIL, onClientState, this, &code);
        if (!client) {
            error = avahi_strerror(code);
            return false;
        }
        if (avahi_threaded_poll_start(poll) < 0) {
            error = "cannot start a polling thread";
            return false;
        }
        return true;
    }

    // With the poll's lock held.
    void publish() {
        // Not running yet is no error: the services stay in the list, and onClientState()
        // publishes them once the daemon is ready.
        if (!client || avahi_client_get_state(client) != AVAHI_CLIENT_S_RUNNING) return;
        if (!group) group = avahi_entry_group_new(client, onGroupState, this);
        if (!group) return report("cannot announce", avahi_client_errno(client));
        // Emptied first, as the group may still hold entries under an old port or name.
        avahi_entry_group_reset(group);
        for (const Service& service : services) {
            const int result = avahi_entry_group_add_service(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                             AvahiPublishFlags(0), name.c_str(), service.type.c_str(),
                                                             nullptr, nullptr, static_cast<uint16_t>(service.port), nullptr);
            // Entries added before the collision are cleared by the reset in the publish() that
            // rename() calls.
            if (result == AVAHI_ERR_COLLISION) return rename();
            if (result < 0) return report("cannot announce " + service.type, result);
        }
        // The list is still empty when the client is running before announce() has added its first
        // service.
        if (!services.empty() && avahi_entry_group_commit(group) < 0) report("cannot announce", avahi_client_errno(client));
    }

    // Each collision moves one name on, such as "Lumenograph #2" to "Lumenograph #3", and
    // publishes all services under it.
    void rename() {
        char* alternative = avahi_alternative_service_name(name.c_str());
        ofLogNotice(module) << "the name \"" << name << "\" is taken, announcing as \"" << alternative << "\"";
        name = alternative;
        avahi_free(alternative);
        publish();
    }

    void report(const std::string& what, int code) {
        ofLogWarning(module) << what << ": " << avahi_strerror(code);
    }

    static void onClientState(AvahiClient* client, AvahiClientState state, void* self) {
        auto& daemon = *static_cast<Daemon*>(self);
        daemon.client = client;  // called from within avahi_client_new, before it returns
        if (state == AVAHI_CLIENT_S_RUNNING) {
            daemon.publish();
        } else if (state == AVAHI_CLIENT_S_COLLISION || state == AVAHI_CLIENT_S_REGISTERING) {
            // The host's own name is being settled, so the entries are withdrawn until the running
            // state publishes them again.
            if (daemon.group) avahi_entry_group_reset(daemon.group);
        } else if (state == AVAHI_CLIENT_CONNECTING && !daemon.waitingReported) {
            daemon.waitingReported = true;
            ofLogWarning(module) << "not announced: no Avahi daemon is running (announced once one starts)";
        } else if (state == AVAHI_CLIENT_FAILURE) {
            daemon.report("zeroconf stops", avahi_client_errno(client));
        }
    }

    static void onGroupState(AvahiEntryGroup*, AvahiEntryGroupState state, void* self) {
        auto& daemon = *static_cast<Daemon*>(self);
        // A name found taken on the network after the commit is reported here; the callback
        // already holds the lock that publish() needs.
        if (state == AVAHI_ENTRY_GROUP_COLLISION) daemon.rename();
        if (state == AVAHI_ENTRY_GROUP_ESTABLISHED && !daemon.establishedReported) {
            daemon.establishedReported = true;
            for (const Service& service : daemon.services) {
                ofLogNotice(module) << "announced \"" << daemon.name << "\" as " << service.type << " on port "
                                    << service.port;
            }
        }
    }

    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;
    std::string name;
    std::vector<Service> services;
    bool waitingReported = false;
    bool establishedReported = false;
};

ofZeroconfAnnouncer::ofZeroconfAnnouncer() = default;
ofZeroconfAnnouncer::~ofZeroconfAnnouncer() = default;

void ofZeroconfAnnouncer::announce(const std::string& name, const std::string& type, int port) {
    // Refused before the cast to uint16_t in publish(), where 65536 would turn into 0.
    if (unavailable_ || port < 1 || port > 65535) return;
    if (!daemon_) {
        daemon_ = std::make_unique<Daemon>();
        // Set once; from here on only rename() changes it, so an alternative name outlasts later
        // announcements.
        daemon_->name = name;
        std::string error;
        if (!daemon_->start(error)) {
            ofLogWarning(module) << "not announced: Avahi is not available: " << error;
            daemon_.reset();
            unavailable_ = true;
            return;
        }
    }
    avahi_threaded_poll_lock(daemon_->poll);
    Daemon::Service* known = nullptr;
    for (Daemon::Service& service : daemon_->services) {
        if (service.type == type) known = &service;
    }
    // Compared before the port is overwritten, or a moved service would look unchanged.
    const bool changed = !known || known->port != port;
    if (known) known->port = port;
    if (!known) daemon_->services.push_back({type, port});
    if (changed) {
        // Lets onGroupState() log the changed list once it is established.
        daemon_->establishedReported = false;
        daemon_->publish();
    }
    avahi_threaded_poll_unlock(daemon_->poll);
}
