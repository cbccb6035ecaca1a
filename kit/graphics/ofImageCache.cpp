// Every image file decoded once (FreeImage), rescaled to a layer of the texture array.
#include "graphics/ofImageCache.h"

#include "base/ofLog.h"

#include <FreeImage.h>

#include <filesystem>

namespace {

// Turns an image file path into a shared texture layer, and remembers failures as well as
// successes. A load looks the path up first; otherwise it reads the file with FreeImage, brings
// the pixels to 32 bits at the square layer size, and copies them out as top-down RGBA. Layer
// numbers come from the count of images decoded so far, so decoding and appending to the list have
// to stay paired. Failures travel up as a null result with a reason, which is logged once.
struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

Bitmap readBitmap(const std::string& path, std::string& reason) {
    std::error_code error;
    // The error_code overload reports a failed query as false instead of throwing; a directory is
    // turned away here too.
    if (!std::filesystem::is_regular_file(path, error)) {
        reason = "no such file";
        return nullptr;
    }
    // The file's leading bytes decide the format, so a PNG named .jpg still loads; the extension
    // is consulted only when they tell nothing.
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
    if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(path.c_str());
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) {
        reason = "unknown image format";
        return nullptr;
    }
    Bitmap bitmap(FreeImage_Load(format, path.c_str()));
    if (!bitmap) reason = "cannot decode the file";
    return bitmap;
}

// 8-bit RGBA at the layer size, as the array expects it.
Bitmap toLayerBitmap(FIBITMAP* decoded) {
    Bitmap standard;
    if (FreeImage_GetImageType(decoded) != FIT_BITMAP) {
        standard.reset(FreeImage_ConvertToStandardType(decoded, TRUE));
        if (!standard) return nullptr;
        // From here `decoded` points into `standard`, which is declared outside the block so that
        // the converted bitmap lives until the function returns.
        decoded = standard.get();
    }
    // Four bytes per pixel is what topDownRgba steps by, so this conversion has to come before its
    // copy loop.
    const Bitmap rgba(FreeImage_ConvertTo32Bits(decoded));
    if (!rgba) return nullptr;
    return Bitmap(FreeImage_Rescale(rgba.get(), ofTextureLayer::size, ofTextureLayer::size, FILTER_BILINEAR));
}

// FreeImage keeps rows bottom-up in BGRA order (on little-endian machines); the array wants top-down RGBA.
std::vector<std::uint8_t> topDownRgba(FIBITMAP* bitmap) {
    const int size = ofTextureLayer::size;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4);
    std::uint8_t* dst = out.data();
    for (int row = 0; row < size; ++row) {
        const BYTE* src = FreeImage_GetScanLine(bitmap, size - 1 - row);
        for (int x = 0; x < size; ++x, src += 4, dst += 4) {
            dst[0] = src[FI_RGBA_RED];
            dst[1] = src[FI_RGBA_GREEN];
            dst[2] = src[FI_RGBA_BLUE];
            dst[3] = src[FI_RGBA_ALPHA];
        }
    }
    return out;
}

}  // namespace

std::shared_ptr<const ofTextureLayer> ofImageCache::load(const std::string& resolvedPath) {
    if (const auto found = loaded_.find(resolvedPath); found != loaded_.end()) return found->second;
    if (failed_.count(resolvedPath) != 0) return nullptr;

    std::string reason;
    auto layer = decode(resolvedPath, reason);
    if (!layer) {
        ofLogWarning("ofImage") << "cannot load " << resolvedPath << ": " << reason;
        // Any failure is final for this path, including being refused because the layers were used
        // up.
        failed_.insert(resolvedPath);
        return nullptr;
    }
    // decode numbered the layer from the present length of this list, so it is appended before
    // another decode can run; a failed image uses up no number.
    layers_.push_back(layer);
    loaded_.emplace(resolvedPath, layer);
    return layer;
}

std::shared_ptr<const ofTextureLayer> ofImageCache::decode(const std::string& path, std::string& reason) {
    // Layer 0 is taken by white: with two images already held, the next gets layer 3.
    const int layer = static_cast<int>(layers_.size()) + 1;
    if (layer >= maxLayers) {
        reason = "too many images (at most " + std::to_string(maxLayers - 1) + ")";
        return nullptr;
    }
    // Counts attempts: a missing or undecodable file adds one, an image refused for want of a
    // layer does not.
    ++decodeCount_;
    const Bitmap decoded = readBitmap(path, reason);
    if (!decoded) return nullptr;
    const Bitmap scaled = toLayerBitmap(decoded.get());
    if (!scaled) {
        reason = "unsupported pixel format";
        return nullptr;
    }
    // The size kept is that of the file, not of the rescaled copy, because ofRenderer::plane
    // divides texture coordinates in file pixels by it.
    return std::make_shared<const ofTextureLayer>(layer, static_cast<float>(FreeImage_GetWidth(decoded.get())),
                                                  static_cast<float>(FreeImage_GetHeight(decoded.get())),
                                                  topDownRgba(scaled.get()));
}
