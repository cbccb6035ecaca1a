// The web surface's key, kept in the user's config folder so that bookmarks survive restarts.
#include "web/ofWebKey.h"

#include "web/ofWebAccess.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

std::string randomKey() {
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got > 0) filled += static_cast<std::size_t>(got);
        else if (errno != EINTR) return "";
    }
    std::string key;
    char digits[3];
    for (const unsigned char byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        key += digits;
    }
    return key;
}

bool writeKey(const std::string& path, const std::string& key, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const std::string line = key + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    if (!written) error = std::strerror(errno);
    ::close(fd);
    return written;
}

bool readKey(const std::string& path, std::string& key, std::string& error) {
    struct stat status{};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        error = "not a regular file";
        return false;
    }
    if ((status.st_mode & 077) != 0 && ::chmod(path.c_str(), 0600) != 0) {
        error = std::string("cannot make it private: ") + std::strerror(errno);
        return false;
    }
    std::ifstream in(path);
    std::getline(in, key);
    if (!ofWebKeyWellFormed(key)) {
        error = "it holds no usable key (16 to 128 letters, digits, '-', '_' or '.')";
        return false;
    }
    return true;
}

}  // namespace

std::string ofWebKeyPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path folder;
    if (config && *config == '/') folder = config;
    else folder = std::filesystem::path(home && *home ? home : ".") / ".config";
    return (folder / "lumenograph" / "web-key").string();
}

bool ofWebLoadOrCreateKey(const std::string& path, std::string& key, std::string& error) {
    std::error_code failure;
    const std::filesystem::path file(path);
    if (std::filesystem::exists(std::filesystem::symlink_status(file, failure))) return readKey(path, key, error);
    std::filesystem::create_directories(file.parent_path(), failure);
    if (failure) {
        error = failure.message();
        return false;
    }
    key = randomKey();
    if (key.empty()) {
        error = "no random numbers";
        return false;
    }
    return writeKey(path, key, error);
}
