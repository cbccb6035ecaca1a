#pragma once

#include "Ball.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// A spatial hash over the live balls' x-y positions, kept up to date while the balls move one by one during a
// frame's pass, so that each ball finds the balls nearer than the link distance without measuring every pair.
// The cells are as wide as the link distance: all candidates lie in the 3x3 cells around a ball. Distances are
// measured in three dimensions; the cells only narrow the candidates.
//
// At each rebuild the balls are laid out bucket by bucket, so that the scan of a bucket reads one run of
// neighbouring entries. A ball that moves into another bucket during the pass keeps its place and joins that
// bucket's list of newcomers. Every entry holds where its ball stands now, wherever it is found from: a ball
// found twice is near twice, and the caller keeps each number once.
class LinkGrid {
public:
    // Indexes `balls` by their current positions. Reuses its storage from frame to frame.
    void rebuild(const std::vector<std::shared_ptr<Ball>>& balls, float cellSize);
    // Ball `index` has moved to `position`.
    void move(std::size_t index, const ofVec3f& position);
    // Writes to the front of `refs` the reference number of every indexed ball whose squared distance to
    // `position` is below `squaredBound`, in no particular order and some perhaps twice, and returns their count. `refs` is kept as long
    // as the balls, so that the scan stores every candidate and counts the near ones without a branch to mispredict.
    std::size_t collectNear(const ofVec3f& position, float squaredBound, std::vector<int>& refs) const;
    // The bound on squared distances for collectNear that selects exactly the balls whose ofVec3f::distance
    // is below `distance`.
    static float squaredBoundBelow(float distance);
    // Index of the live ball with reference number `ref`, or -1.
    int indexOf(int ref) const;
    // Where ball `index` stands now; read from here, the pass stays in one compact array.
    const ofVec3f& positionOf(std::size_t index) const { return entries_[slotOf_[index]].position; }

private:
    struct Entry {
        ofVec3f position;
        int ref;
    };
    struct Cell {
        std::int64_t x, y;
        bool indexed;
    };
    Cell cellOf(const ofVec3f& position) const;
    std::size_t bucketOf(const Cell& cell) const;
    // The bucket of `position`, or -1 when it is too far off stage to be indexed.
    int bucketAt(const ofVec3f& position) const;
    void layOutByBucket(const std::vector<std::shared_ptr<Ball>>& balls);
    void indexReferences(const std::vector<std::shared_ptr<Ball>>& balls);
    std::size_t candidateBuckets(const ofVec3f& position, std::size_t (&buckets)[9]) const;

    float cellSize_ = 1;
    std::size_t bucketMask_ = 0;
    std::vector<int> runStarts_;        // per bucket, and one past: the first slot of its run
    std::vector<int> newcomerHeads_;    // per bucket: the slot of the last ball that moved in, -1 for none
    std::vector<int> nextNewcomers_;    // per slot: the slot of the ball that moved in before it, -1 for none
    std::size_t newcomerCount_ = 0;     // moves into another bucket since the rebuild
    std::vector<int> ballBuckets_;      // during a rebuild: each ball's bucket
    std::vector<std::size_t> slotOf_;   // per ball: its slot
    std::vector<Entry> entries_;        // per slot
    std::vector<int> buckets_;          // per slot: the bucket of its ball now, -1 when not indexed
    // Index of each live ball by reference number: a table from the smallest number, or, when the numbers
    // are spread too thinly for a table, pairs sorted by number.
    int firstRef_ = 0;
    std::vector<int> indexByRef_;
    std::vector<std::pair<int, int>> refToIndex_;
};
