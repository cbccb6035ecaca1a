// The console's lines written out by the caller's thread, giving a slow reader only what it has room for.
#include "base/ofConsoleOutput.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::size_t countLines(const std::string& text, std::size_t from) {
    const std::size_t ends = static_cast<std::size_t>(std::count(text.begin() + from, text.end(), '\n'));
    return ends + (from < text.size() && text.back() != '\n' ? 1 : 0);
}

// The bytes of `text` that fit in `room`: all of it, or its lines up to the last whole one that fits.
std::size_t fittingPart(const std::string& text, std::size_t room) {
    if (text.size() <= room) return text.size();
    if (room == 0) return 0;
    const std::size_t lastEnd = text.rfind('\n', room - 1);
    return lastEnd == std::string::npos ? 0 : lastEnd + 1;
}

}  // namespace

void ofTakeRoomOnce(std::string& text, std::size_t bytes) {
    text.resize(bytes);
    text.clear();
}

ofConsoleOutput::ofConsoleOutput(int fd, std::size_t backlogLimit) : fd_(fd), kind_(Kind::Whole), limit_(backlogLimit) {
    ofTakeRoomOnce(backlog_, limit_);
    struct stat status {};
    if (fstat(fd_, &status) != 0) return;
    if (S_ISFIFO(status.st_mode)) kind_ = Kind::Pipe;
    if (S_ISSOCK(status.st_mode)) kind_ = Kind::Socket;
}

std::uint64_t ofConsoleOutput::add(std::string& text) {
    backlog_.erase(0, written_);
    written_ = 0;
    const std::size_t taken = fittingPart(text, limit_ > backlog_.size() ? limit_ - backlog_.size() : 0);
    const std::uint64_t dropped = countLines(text, taken);
    backlog_.append(text, 0, taken);
    text.clear();
    return dropped;
}

void ofConsoleOutput::write() {
    std::size_t size = waiting();
    if (size == 0) return;
    if (kind_ == Kind::Pipe) size = std::min(size, pipeRoom());
    if (size == 0) return;
    written_ += writeSome(backlog_.data() + written_, size);
    if (written_ == backlog_.size()) {
        backlog_.clear();
        written_ = 0;
    }
}

bool ofConsoleOutput::drainFor(std::chrono::milliseconds most) {
    const Clock::time_point deadline = Clock::now() + most;
    for (;;) {
        write();
        if (waiting() == 0) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A blocking pipe takes a write whole or waits until it can, so the write must fit in the slots that are free. A
// pipe holds its bytes in page-sized slots, and each slot but the one being read holds over a page together with
// the slot after it (a write starts a new slot only when the last has no room for it). So the unread bytes take at
// most two slots for each page of them; one slot more is kept free for a line another thread writes meanwhile to
// the same pipe (standard error sent there too). A write then takes a slot for each page of it, started or whole.
std::size_t ofConsoleOutput::pipeRoom() const {
    const long page = sysconf(_SC_PAGESIZE);
    const int capacity = fcntl(fd_, F_GETPIPE_SZ);
    int unread = 0;
    if (page <= 0 || capacity <= 0 || ioctl(fd_, FIONREAD, &unread) != 0) return 0;
    const long slots = capacity / page;
    const long taken = 2 * ((unread + page - 1) / page);
    const long freeSlots = slots - taken - 1;
    return freeSlots > 0 ? static_cast<std::size_t>(freeSlots * page) : 0;
}

std::size_t ofConsoleOutput::writeSome(const char* text, std::size_t size) const {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t took = kind_ == Kind::Socket ? ::send(fd_, text + done, size - done, MSG_DONTWAIT)
                                                   : ::write(fd_, text + done, size - done);
        if (took < 0 && errno == EINTR) continue;
        if (took < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return done;
        if (took <= 0) return size;
        done += static_cast<std::size_t>(took);
        if (kind_ != Kind::Whole) return done;
    }
    return done;
}
