// The spatial grid of the per-frame link pass.
#include "LinkGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
    bucketMask_ = bucketCountFor(balls.size()) - 1;
    layOutByBucket(balls);
    newcomerHeads_.assign(bucketMask_ + 1, -1);
    nextNewcomers_.assign(balls.size(), -1);
    newcomerCount_ = 0;
    indexReferences(balls);
}

// A counting sort of the balls by bucket, in the order of the balls within each; the balls that are not indexed
// come last. Placed from the last ball back, each bucket's count of slots ends at the first slot of its run.
void LinkGrid::layOutByBucket(const std::vector<std::shared_ptr<Ball>>& balls) {
    const std::size_t notIndexed = bucketMask_ + 1;
    const auto runOf = [&](std::size_t i) {
        return ballBuckets_[i] >= 0 ? static_cast<std::size_t>(ballBuckets_[i]) : notIndexed;
    };
    runStarts_.assign(notIndexed + 2, 0);
    ballBuckets_.resize(balls.size());
    for (std::size_t i = 0; i < balls.size(); ++i) {
        ballBuckets_[i] = bucketAt(balls[i]->position);
        ++runStarts_[runOf(i)];
    }
    for (std::size_t b = 1; b < runStarts_.size(); ++b) runStarts_[b] += runStarts_[b - 1];
    slotOf_.resize(balls.size());
    entries_.resize(balls.size());
    buckets_.resize(balls.size());
    for (std::size_t i = balls.size(); i-- > 0;) {
        const auto slot = static_cast<std::size_t>(--runStarts_[runOf(i)]);
        slotOf_[i] = slot;
        entries_[slot] = {balls[i]->position, balls[i]->getRefNumber()};
        buckets_[slot] = ballBuckets_[i];
    }
}

void LinkGrid::indexReferences(const std::vector<std::shared_ptr<Ball>>& balls) {
    indexByRef_.clear();
    refToIndex_.clear();
    if (balls.empty()) return;
    const auto [lowest, highest] = std::minmax_element(
        balls.begin(), balls.end(), [](const auto& a, const auto& b) { return a->getRefNumber() < b->getRefNumber(); });
    firstRef_ = (*lowest)->getRefNumber();
    const auto span = static_cast<std::int64_t>((*highest)->getRefNumber()) - firstRef_ + 1;
    if (span <= static_cast<std::int64_t>(balls.size()) * 4 + 64) {
        indexByRef_.assign(static_cast<std::size_t>(span), -1);
        for (std::size_t i = 0; i < balls.size(); ++i) {
            indexByRef_[static_cast<std::size_t>(balls[i]->getRefNumber() - firstRef_)] = static_cast<int>(i);
        }
        return;
    }
    for (std::size_t i = 0; i < balls.size(); ++i) refToIndex_.emplace_back(balls[i]->getRefNumber(), static_cast<int>(i));
    std::sort(refToIndex_.begin(), refToIndex_.end());
}

LinkGrid::Cell LinkGrid::cellOf(const ofVec3f& position) const {
    const double cx = std::floor(static_cast<double>(position.x) / cellSize_);
    const double cy = std::floor(static_cast<double>(position.y) / cellSize_);
    if (!(std::fabs(cx) <= largestCellNumber && std::fabs(cy) <= largestCellNumber)) return {0, 0, false};
    return {static_cast<std::int64_t>(cx), static_cast<std::int64_t>(cy), true};
}

std::size_t LinkGrid::bucketOf(const Cell& cell) const {
    // splitmix64's finaliser spreads neighbouring cells over unrelated buckets.
    std::uint64_t h = static_cast<std::uint64_t>(cell.x) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(cell.y);
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::size_t>(h ^ (h >> 31)) & bucketMask_;
}

int LinkGrid::bucketAt(const ofVec3f& position) const {
    const Cell cell = cellOf(position);
    return cell.indexed ? static_cast<int>(bucketOf(cell)) : -1;
}

void LinkGrid::move(std::size_t index, const ofVec3f& position) {
    const std::size_t slot = slotOf_[index];
    entries_[slot].position = position;
    const int bucket = bucketAt(position);
    if (bucket == buckets_[slot]) return;
    buckets_[slot] = bucket;
    if (bucket < 0) return;
    int& head = newcomerHeads_[static_cast<std::size_t>(bucket)];
    nextNewcomers_[slot] = head;
    head = static_cast<int>(slot);
    ++newcomerCount_;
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

std::size_t LinkGrid::collectNear(const ofVec3f& position, float squaredBound, std::vector<int>& refs) const {
    // Each move into another bucket may find its ball once more.
    refs.resize(entries_.size() + newcomerCount_);
    std::size_t buckets[9];
    const std::size_t bucketCount = candidateBuckets(position, buckets);
    const Entry* entries = entries_.data();
    int* out = refs.data();
    std::size_t count = 0;
    const auto visit = [&](const Entry& entry) {
        out[count] = entry.ref;
        count += entry.position.squareDistance(position) < squaredBound ? 1 : 0;
    };
    for (std::size_t b = 0; b < bucketCount; ++b) {
        for (int slot = runStarts_[buckets[b]]; slot < runStarts_[buckets[b] + 1]; ++slot) visit(entries[slot]);
        for (int slot = newcomerHeads_[buckets[b]]; slot >= 0; slot = nextNewcomers_[static_cast<std::size_t>(slot)]) {
            visit(entries[slot]);
        }
    }
    return count;
}

float LinkGrid::squaredBoundBelow(float distance) {
    // The square root is correctly rounded and monotone: a distance is below `distance` exactly when its square
    // lies below the least float whose square root reaches `distance`. That float is within a few steps of
    // distance * distance.
    float bound = distance * distance;
    while (bound > 0 && std::sqrt(std::nextafter(bound, 0.0f)) >= distance) bound = std::nextafter(bound, 0.0f);
    while (std::sqrt(bound) < distance) bound = std::nextafter(bound, std::numeric_limits<float>::infinity());
    return bound;
}

int LinkGrid::indexOf(int ref) const {
    if (!indexByRef_.empty()) {
        const std::int64_t slot = static_cast<std::int64_t>(ref) - firstRef_;
        const bool inTable = slot >= 0 && slot < static_cast<std::int64_t>(indexByRef_.size());
        return inTable ? indexByRef_[static_cast<std::size_t>(slot)] : -1;
    }
    const auto found = std::lower_bound(refToIndex_.begin(), refToIndex_.end(), std::make_pair(ref, -1));
    return found != refToIndex_.end() && found->first == ref ? found->second : -1;
}
