#pragma once

#include <optional>
#include <string>
#include <utility>

// Where the server named `name` puts its socket: $XDG_RUNTIME_DIR/lumenograph/<name> when XDG_RUNTIME_DIR
// is set, else /tmp/lumenograph-<uid>/<name>.
std::string ofShareSocketPath(const std::string& name);
// The file beside the socket that tells readers the caps, since none travel through the socket.
std::string ofShareCapsPath(const std::string& socketPath);

// The folder of the sockets, created with mode 0700 or checked to be a real folder owned by us, for the files
// that go beside them; nothing (with one logged line) when it is not ours.
std::optional<std::string> ofClaimShareFolder();

// Makes the way free for a new socket of the server named `name` and returns its path. Creates the folder
// with mode 0700, or checks that the one found is a real folder owned by us, and removes a socket left by a
// writer that ended (a writer finding its path taken would bind another one that no reader looks for).
// Nothing with one logged line when the name cannot be a file name, the folder is not ours, or what is in
// the way is not a dead socket: a live one of another writer, a file or a link.
std::optional<std::string> ofClaimShareSocket(const std::string& name);

// The socket and caps file of a publication, removed when it ends.
class ofShareSocketFiles {
public:
    explicit ofShareSocketFiles(std::string socketPath) : socketPath_(std::move(socketPath)) {}
    ~ofShareSocketFiles();
    ofShareSocketFiles(const ofShareSocketFiles&) = delete;
    ofShareSocketFiles& operator=(const ofShareSocketFiles&) = delete;

    const std::string& socketPath() const { return socketPath_; }
    // False with one logged line when the file cannot be written.
    bool writeCaps(const std::string& caps) const;

private:
    std::string socketPath_;
};
