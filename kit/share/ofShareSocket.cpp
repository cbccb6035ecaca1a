// The shared-memory socket's private folder, its stale leftovers and its caps file.
#include "share/ofShareSocket.h"

#include "base/ofLog.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

const char* const module = "ofxSyphonServer";

// Everything before the last slash: "/tmp/lumenograph-1000/stage" gives "/tmp/lumenograph-1000".
std::string folderOf(const std::string& socketPath) { return socketPath.substr(0, socketPath.rfind('/')); }

// The name becomes the last part of the socket's path: a slash would lead out of the private
// folder, and "." or ".." would name a folder instead of a file in it.
bool usableName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Strictly smaller, to leave room for the terminating zero: with Linux's 108 bytes, a path may
// have 107 characters.
bool fitsSocketAddress(const std::string& path) { return path.size() < sizeof(sockaddr_un::sun_path); }

// The folder must be ours alone: anyone able to place a socket or link there could catch or redirect frames.
bool prepareFolder(const std::string& folder) {
    // Creating first and accepting EEXIST leaves no gap between a test and the creation; a folder
    // that was already there has to pass the checks below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        ofLogError(module) << "cannot create " << folder << ": " << std::strerror(errno);
        return false;
    }
    struct stat info {};
    // lstat does not follow links, so a link to a folder fails the S_ISDIR test instead of passing
    // as its target.
    if (::lstat(folder.c_str(), &info) != 0) {
        ofLogError(module) << "cannot inspect " << folder << ": " << std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        ofLogError(module) << "refusing to publish: " << folder << " is not a folder (a link or a file)";
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        ofLogError(module) << "refusing to publish: " << folder << " belongs to user " << info.st_uid;
        return false;
    }
    return true;
}

bool someoneListens(const std::string& socketPath) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The extra byte copies the terminating zero. The length was checked by fitsSocketAddress
    // before the path got here.
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // A socket file outlives the process that bound it, but connecting to it then fails; success
    // means a writer is still listening.
    const bool listening = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return listening;
}

// True when the path is free at the end, whether it was free before or a dead socket was removed.
bool clearStaleSocket(const std::string& socketPath) {
    struct stat info {};
    // A missing file is the normal, free case; any other error leaves unknown what is there and
    // blocks the claim.
    if (::lstat(socketPath.c_str(), &info) != 0) return errno == ENOENT;
    if (!S_ISSOCK(info.st_mode)) {
        ofLogError(module) << "refusing to publish: " << socketPath << " exists and is not a socket";
        return false;
    }
    if (someoneListens(socketPath)) {
        ofLogError(module) << "refusing to publish: another program already publishes at " << socketPath;
        return false;
    }
    if (::unlink(socketPath.c_str()) != 0) {
        ofLogError(module) << "cannot remove the stale socket " << socketPath << ": " << std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

std::string ofShareSocketPath(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A variable that is set but empty counts as unset. In the shared /tmp the user id in the
    // folder's name keeps users apart.
    const std::string folder = runtime && *runtime ? std::string(runtime) + "/lumenograph"
                                                   : "/tmp/lumenograph-" + std::to_string(::geteuid());
    return folder + "/" + name;
}

std::string ofShareCapsPath(const std::string& socketPath) { return socketPath + ".caps"; }

std::optional<std::string> ofClaimShareFolder() {
    // The name "-" is only a filler: folderOf cuts it off again.
    const std::string folder = folderOf(ofShareSocketPath("-"));
    if (!prepareFolder(folder)) return std::nullopt;
    return folder;
}

std::optional<std::string> ofClaimShareSocket(const std::string& name) {
    if (!usableName(name)) {
        ofLogError(module) << "cannot publish under the name \"" << name << "\": it must be a plain file name";
        return std::nullopt;
    }
    const std::string socketPath = ofShareSocketPath(name);
    if (!fitsSocketAddress(socketPath)) {
        ofLogError(module) << "cannot publish at " << socketPath << ": the path is too long for a socket";
        return std::nullopt;
    }
    // The order matters: the folder must prove to be ours before anything in it is probed or
    // removed.
    if (!prepareFolder(folderOf(socketPath)) || !clearStaleSocket(socketPath)) return std::nullopt;
    return socketPath;
}

ofShareSocketFiles::~ofShareSocketFiles() {
    // The sink removes its socket when it stops; this covers a sink that did not get that far.
    struct stat info {};
    // Removes only a socket; something else found at the path stays.
    if (::lstat(socketPath_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) ::unlink(socketPath_.c_str());
    ::unlink(ofShareCapsPath(socketPath_).c_str());
}

bool ofShareSocketFiles::writeCaps(const std::string& caps) const {
    const std::string capsPath = ofShareCapsPath(socketPath_);
    std::ofstream out(capsPath, std::ios::trunc);
    out << caps << '\n';
    // Closing flushes what is still buffered, so the test below also catches a write that fails
    // only then, as on a full disk.
    out.close();
    if (!out) {
        ofLogError(module) << "cannot write " << capsPath;
        return false;
    }
    return true;
}
