// The data folder, and whole files read into memory.
#include "files/ofFileUtils.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
std::string& dataRoot() {
    static std::string root = "data";
    return root;
}
}  // namespace

void ofSetDataPathRoot(const std::string& root) { dataRoot() = root; }

const std::string& ofGetDataPathRoot() { return dataRoot(); }

std::string ofToDataPath(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    return (std::filesystem::path(dataRoot()) / path).string();
}

std::string ofCreateFreeFile(const std::string& path, std::string& error) {
    const std::filesystem::path given(path);
    for (int take = 1;; ++take) {
        std::filesystem::path candidate = given;
        if (take > 1) {
            candidate.replace_filename(given.stem().string() + "-" + std::to_string(take) + given.extension().string());
        }
        const int made = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (made >= 0) {
            ::close(made);
            return candidate.string();
        }
        if (errno != EEXIST) {
            error = std::strerror(errno);
            return "";
        }
    }
}

bool ofFile::doesFileExist(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(ofToDataPath(path), error);
}

bool ofBuffer::readFile(const std::string& path, std::string& error) {
    text_.clear();
    std::ifstream in(ofToDataPath(path), std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    std::ostringstream contents;
    contents << in.rdbuf();
    if (in.bad()) {
        error = "read error";
        return false;
    }
    text_ = contents.str();
    return true;
}
