/*
 * Claims socket paths on the real file system and checks what a claim creates, clears away or
 * leaves alone. Each test puts an obstacle in the way, such as a bad name, a folder of the wrong
 * kind, a live socket or a link, and expects an empty result, mostly with exactly one log line.
 * After a successful claim, ofShareSocketFiles writes the caps file next to the socket and removes
 * both when it is destroyed.
 */
#include "ServerLog.h"
#include "ShareTestSupport.h"

#include "share/ofShareSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using sharetest::loggedLines;
using sharetest::RuntimeFolder;

// A unix socket bound at `path`; listening until close() when `listen` is set, else closed at once, which
// leaves the file as a writer that died would.
class BoundSocket {
public:
    BoundSocket(const fs::path& path, bool listen) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the array holds; the zeroed last byte then ends the
        // path even if it was cut.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
        if (listen) {
            EXPECT_EQ(::listen(fd_, 1), 0);
        } else {
            // Closing a unix socket does not delete its file, so the path stays behind with nobody
            // listening.
            close();
        }
    }
    ~BoundSocket() { close(); }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        // Marks the descriptor as gone, so the destructor does not close the same number again
        // after it may have been given to another file.
        fd_ = -1;
    }

private:
    int fd_;
};

// Looks at the path itself, so a link to a socket does not count as a socket.
bool isSocket(const fs::path& path) { return fs::is_socket(fs::symlink_status(path)); }

TEST(ofShareSocketPathTest, FollowsTheRuntimeFolderElseATmpFolderOfTheUser) {
    RuntimeFolder runtime;
    EXPECT_EQ(ofShareSocketPath("Stage"), (runtime.shareFolder() / "Stage").string());
    // The effective user id keeps the folders of different users apart in the shared /tmp. A
    // variable set to nothing has to lead to the same path as one that is not set.
    const std::string fallback = "/tmp/lumenograph-" + std::to_string(::geteuid()) + "/Stage";
    ::setenv("XDG_RUNTIME_DIR", "", 1);
    EXPECT_EQ(ofShareSocketPath("Stage"), fallback);
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(ofShareSocketPath("Stage"), fallback);
    EXPECT_EQ(ofShareCapsPath("/run/x/Stage"), "/run/x/Stage.caps");
}

TEST(ofShareSocketTest, ClaimMakesAPrivateFolder) {
    RuntimeFolder runtime;
    const auto path = ofClaimShareSocket("Stage");
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, (runtime.shareFolder() / "Stage").string());
    struct stat info {};
    // lstat does not follow links, so a link to a private folder would fail the check for a
    // directory.
    ASSERT_EQ(::lstat(runtime.shareFolder().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file type bits; 0700 leaves the folder to its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(ofClaimShareSocket("Stage")) << "a folder of ours that exists is fine";
}

TEST(ofShareSocketTest, NamesThatAreNoPlainFileNameAreRefusedInOneLine) {
    RuntimeFolder runtime;
    // These names are empty, stand for a folder or contain a separator, so joined to the share
    // folder they would not give a file directly inside it.
    for (const std::string name : {"", ".", "..", "a/b", "../Stage"}) {
        std::optional<std::string> path;
        EXPECT_EQ(loggedLines([&] { path = ofClaimShareSocket(name); }), 1) << name;
        EXPECT_FALSE(path) << name;
    }
    // A unix socket address on Linux holds 108 bytes of path, which 200 characters exceed before
    // the folder is even added.
    EXPECT_EQ(ofClaimShareSocket(std::string(200, 'x')), std::nullopt) << "longer than a socket address holds";
}

TEST(ofShareSocketTest, FolderThatIsNotOursIsRefused) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& folder, const fs::path& elsewhere)> make;
        bool needsRoot = false;  // to hand a folder to another user
    };
    const Case cases[] = {
        {"a link to a folder of ours", [](const fs::path& folder, const fs::path& elsewhere) {
             fs::create_directory(elsewhere);
             fs::create_directory_symlink(elsewhere, folder);
         }},
        {"a file", [](const fs::path& folder, const fs::path&) { std::ofstream(folder) << "x"; }},
        {"another user's folder", [](const fs::path& folder, const fs::path&) {
             fs::create_directory(folder);
             ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
         }, true},
    };
    for (const Case& c : cases) {
        // Only root may give a folder to another user, so this row is skipped for everyone else.
        if (c.needsRoot && ::geteuid() != 0) continue;
        RuntimeFolder runtime;
        // Each row has a new runtime folder, and the obstacle takes the share folder's place
        // before the claim can create it.
        c.make(runtime.shareFolder(), runtime.path() / "elsewhere");
        std::optional<std::string> path;
        EXPECT_EQ(loggedLines([&] { path = ofClaimShareSocket("Stage"); }), 1) << c.what;
        EXPECT_FALSE(path) << c.what;
        // Catches a claim that reports a refusal but has already created something through the
        // link.
        EXPECT_FALSE(fs::exists(runtime.path() / "elsewhere" / "Stage")) << c.what;
    }
}

TEST(ofShareSocketTest, OnlyADeadSocketIsClearedFromThePath) {
    RuntimeFolder runtime;
    const fs::path path = runtime.shareFolder() / "Stage";
    // The first claim creates the share folder, without which nothing below could be bound or
    // written at the path.
    ASSERT_TRUE(ofClaimShareSocket("Stage"));

    {
        BoundSocket dead(path, false);
        EXPECT_TRUE(ofClaimShareSocket("Stage")) << "a socket its writer left behind";
        EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    }
    {
        BoundSocket live(path, true);
        EXPECT_EQ(loggedLines([] { EXPECT_FALSE(ofClaimShareSocket("Stage")); }), 1) << "another writer's";
        EXPECT_TRUE(isSocket(path));
        // Closing a BoundSocket leaves its file, so it is removed here to give the next block an
        // empty path.
        fs::remove(path);
    }
    {
        std::ofstream(path) << "data";
        EXPECT_EQ(loggedLines([] { EXPECT_FALSE(ofClaimShareSocket("Stage")); }), 1) << "a file";
        EXPECT_TRUE(fs::is_regular_file(path));
        fs::remove(path);
    }
    {
        const fs::path target = runtime.path() / "target";
        BoundSocket dead(target, false);
        fs::create_symlink(target, path);
        // The target is a dead socket that could be cleared if it lay at the path itself. Reached
        // through a link it is refused, and both link and target stay.
        EXPECT_EQ(loggedLines([] { EXPECT_FALSE(ofClaimShareSocket("Stage")); }), 1) << "a link to a dead socket";
        EXPECT_TRUE(isSocket(target)) << "a link is never followed";
        EXPECT_TRUE(fs::is_symlink(path));
    }
}

TEST(ofShareSocketTest, FilesWriteTheCapsAndGoWithThePublication) {
    RuntimeFolder runtime;
    const auto path = ofClaimShareSocket("Stage");
    ASSERT_TRUE(path);
    {
        ofShareSocketFiles files(*path);
        // Stands in for the socket file a sink would leave; closed at once, since only the file at
        // the path matters here.
        BoundSocket socketOfTheSink(*path, false);
        ASSERT_TRUE(files.writeCaps("video/x-raw,format=BGRA,width=4,height=2,framerate=60/1"));
        // Read inside the block, because the caps file goes away with `files` at its end.
        std::ifstream caps(ofShareCapsPath(*path));
        std::string line;
        std::getline(caps, line);
        EXPECT_EQ(line, "video/x-raw,format=BGRA,width=4,height=2,framerate=60/1");
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(*path)));
    EXPECT_FALSE(fs::exists(ofShareCapsPath(*path)));
}

}  // namespace
