// The structural check of a datagram before oscpack reads any of it.
#include "osc/ofxOscPacketCheck.h"

#include <cstdint>
#include <cstring>

namespace {

// oscpack keeps sizes in an int32 and rounds them up to 4.
constexpr std::size_t maxPacketSize = 0x7FFFFFFC;
constexpr char bundleHeader[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0'};
constexpr std::size_t bundleHeaderAndTimeTag = 16;

// Each check returns nullptr when the bytes are well-formed, else a short reason.
using Problem = const char*;

std::uint32_t readBigEndian32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

constexpr std::size_t roundUp4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// Bytes taken by the NUL-terminated, NUL-padded string at p, or 0 when it isn't one within size.
std::size_t paddedStringSize(const char* p, std::size_t size) {
    const void* nul = std::memchr(p, '\0', size);
    if (nul == nullptr) return 0;
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(nul) - p);
    const std::size_t padded = roundUp4(length + 1);
    if (padded > size) return 0;
    for (std::size_t i = length; i < padded; ++i) {
        if (p[i] != '\0') return 0;
    }
    return padded;
}

// Bytes taken by the blob at p (size field, data and padding), or 0 when it runs past size.
std::size_t blobSize(const char* p, std::size_t size) {
    if (size < 4) return 0;
    const std::uint32_t dataSize = readBigEndian32(p);
    if (dataSize > maxPacketSize) return 0;
    const std::size_t total = 4 + roundUp4(dataSize);
    return total <= size ? total : 0;
}

// oscpack refuses a message whose arrays don't close; one closing before it opens is refused too.
Problem checkArrays(const char* typeTags) {
    int depth = 0;
    for (const char* tag = typeTags; *tag != '\0'; ++tag) {
        if (*tag == '[') ++depth;
        if (*tag == ']' && --depth < 0) return "array closed before it opens";
    }
    return depth == 0 ? nullptr : "array not closed";
}

Problem checkArguments(const char* typeTags, const char* p, std::size_t size) {
    if (Problem problem = checkArrays(typeTags)) return problem;
    for (const char* tag = typeTags; *tag != '\0'; ++tag) {
        std::size_t needed = 0;
        switch (*tag) {
            case 'i': case 'f': case 'c': case 'r': case 'm': needed = 4; break;
            case 'h': case 't': case 'd': needed = 8; break;
            case 'T': case 'F': case 'N': case 'I': case '[': case ']': needed = 0; break;
            case 's': case 'S':
                needed = paddedStringSize(p, size);
                if (needed == 0) return "string argument not terminated or padded within the message";
                break;
            case 'b':
                needed = blobSize(p, size);
                if (needed == 0) return "blob larger than the message";
                break;
            default: return "unknown type tag";
        }
        if (needed > size) return "arguments larger than the message";
        p += needed;
        size -= needed;
    }
    return size == 0 ? nullptr : "bytes left over after the arguments";
}

Problem checkMessage(const char* p, std::size_t size) {
    const std::size_t addressSize = paddedStringSize(p, size);
    if (addressSize == 0) return "address not terminated or padded within the message";
    if (addressSize == size) return nullptr;
    const char* typeTags = p + addressSize;
    if (*typeTags != ',') return "type tags do not start with ','";
    const std::size_t typeTagsSize = paddedStringSize(typeTags, size - addressSize);
    if (typeTagsSize == 0) return "type tags not terminated or padded within the message";
    const std::size_t headerSize = addressSize + typeTagsSize;
    return checkArguments(typeTags + 1, p + headerSize, size - headerSize);
}

Problem checkElement(const char* p, std::size_t size, int depth);

Problem checkBundle(const char* p, std::size_t size, int depth) {
    if (depth > ofxOscMaxBundleDepth) return "bundles nested too deep";
    if (size < bundleHeaderAndTimeTag || std::memcmp(p, bundleHeader, sizeof bundleHeader) != 0) {
        return "bad bundle header";
    }
    for (std::size_t offset = bundleHeaderAndTimeTag; offset < size;) {
        // Every size so far is a multiple of 4, so the element's size field is within the bundle.
        const std::size_t elementSize = readBigEndian32(p + offset);
        offset += 4;
        if (elementSize == 0) return "empty bundle element";
        if (elementSize % 4 != 0) return "bundle element size not a multiple of 4";
        if (elementSize > size - offset) return "bundle element larger than the bundle";
        if (Problem problem = checkElement(p + offset, elementSize, depth + 1)) return problem;
        offset += elementSize;
    }
    return nullptr;
}

// oscpack reads any element starting with '#' as a bundle and any other as a message.
Problem checkElement(const char* p, std::size_t size, int depth) {
    if (p[0] == '#') return checkBundle(p, size, depth);
    if (p[0] == '/') return checkMessage(p, size);
    return "neither a message nor a bundle";
}

}  // namespace

bool ofxOscCheckPacket(const char* data, std::size_t size, std::string& error) {
    Problem problem = nullptr;
    if (size == 0) {
        problem = "empty datagram";
    } else if (size % 4 != 0) {
        problem = "size not a multiple of 4";
    } else if (size > maxPacketSize) {
        problem = "datagram too large";
    } else {
        problem = checkElement(data, size, 1);
    }
    if (problem != nullptr) error = problem;
    return problem == nullptr;
}
