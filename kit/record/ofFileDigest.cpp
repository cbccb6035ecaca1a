// SHA-256 of a file, through GLib's checksum.
#include "record/ofFileDigest.h"

#include <glib.h>

#include <fstream>
#include <memory>

// Feeds the file to a GLib checksum one block at a time, so memory use doesn't grow with its size.
std::string ofFileSha256(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    const std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(g_checksum_new(G_CHECKSUM_SHA256),
                                                                         g_checksum_free);
    char block[65536];
    // The last, short block makes read() fail, so gcount() is asked too, or its bytes would be
    // dropped.
    while (file.read(block, sizeof block) || file.gcount() > 0) {
        g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(block), file.gcount());
    }
    if (file.bad()) return {};
    return g_checksum_get_string(checksum.get());
}
