#include "LinkGrid.h"

#include <algorithm>
#include <cmath>

namespace {

// Beyond this a coordinate's cell number would not fit; such balls are far off stage and are not indexed.
constexpr double largestCellNumber = 1e15;

std::size_t bucketCountFor(std::size_t balls) {
    std::size_t count = 64;
    while (count < balls * 2) count *= 2;
    return count;
}

}  // namespace

void LinkGrid::rebuild(const std::vector<std::shared_ptr<Ball>>& balls, float cellSize) {
    cellSize_ = cellSize > 0 ? cellSize : 1;
    const std::size_t bucketCount = bucketCountFor(balls.size());
    bucketMask_ = bucketCount - 1;
    heads_.assign(bucketCount, -1);
    next_.assign(balls.size(), -1);
    prev_.assign(balls.size(), -1);
    bucket_.assign(balls.size(), -1);
    refToIndex_.clear();
    for (std::size_t i = 0; i < balls.size(); ++i) {
        link(i, balls[i]->position);
        refToIndex_.emplace_back(balls[i]->getRefNumber(), static_cast<int>(i));
    }
    std::sort(refToIndex_.begin(), refToIndex_.end());
}

LinkGrid::Cell LinkGrid::cellOf(const ofVec3f& position) const {
    const double cx = std::floor(static_cast<double>(position.x) / cellSize_);
    const double cy = std::floor(static_cast<double>(position.y) / cellSize_);
    if (!(std::fabs(cx) <= largestCellNumber && std::fabs(cy) <= largestCellNumber)) return {0, 0, false};
    return {static_cast<std::int64_t>(cx), static_cast<std::int64_t>(cy), true};
}

std::size_t LinkGrid::bucketOf(const Cell& cell) const {
    const auto hx = static_cast<std::uint64_t>(cell.x) * 0x9E3779B97F4A7C15ull;
    const auto hy = static_cast<std::uint64_t>(cell.y) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::size_t>((hx ^ (hy >> 7) ^ hy) >> 17) & bucketMask_;
}

void LinkGrid::link(std::size_t index, const ofVec3f& position) {
    const Cell cell = cellOf(position);
    if (!cell.indexed) return;
    const std::size_t bucket = bucketOf(cell);
    const int head = heads_[bucket];
    next_[index] = head;
    prev_[index] = -1;
    if (head >= 0) prev_[static_cast<std::size_t>(head)] = static_cast<int>(index);
    heads_[bucket] = static_cast<int>(index);
    bucket_[index] = static_cast<int>(bucket);
}

void LinkGrid::unlink(std::size_t index) {
    if (bucket_[index] < 0) return;
    const int before = prev_[index];
    const int after = next_[index];
    if (before >= 0) {
        next_[static_cast<std::size_t>(before)] = after;
    } else {
        heads_[static_cast<std::size_t>(bucket_[index])] = after;
    }
    if (after >= 0) prev_[static_cast<std::size_t>(after)] = before;
    bucket_[index] = -1;
}

void LinkGrid::move(std::size_t index, const ofVec3f& position) {
    unlink(index);
    link(index, position);
}

std::size_t LinkGrid::candidateBuckets(const ofVec3f& position, std::size_t (&buckets)[9]) const {
    const Cell centre = cellOf(position);
    if (!centre.indexed) return 0;
    std::size_t count = 0;
    for (std::int64_t dy = -1; dy <= 1; ++dy) {
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            const std::size_t bucket = bucketOf({centre.x + dx, centre.y + dy, true});
            // Two neighbouring cells may share a bucket: visit each bucket once.
            if (std::find(buckets, buckets + count, bucket) == buckets + count) buckets[count++] = bucket;
        }
    }
    return count;
}

int LinkGrid::indexOf(int ref) const {
    const auto found = std::lower_bound(refToIndex_.begin(), refToIndex_.end(), std::make_pair(ref, -1));
    return found != refToIndex_.end() && found->first == ref ? found->second : -1;
}
