#pragma once

#include "Ball.h"

#include <memory>
#include <utility>
#include <vector>

// A grid over the live balls' x-y positions, kept up to date while the balls move one by one during a frame's
// pass, so that each ball finds the balls nearer than the link distance without measuring every pair. The cells
// are at least as wide as the link distance, so all candidates lie in the 3x3 cells around a ball. Distances are
// measured in three dimensions; the cells only narrow the candidates.
//
// The grid spans the balls as they stand at each rebuild; a position outside it counts in the nearest edge cell,
// which keeps every pair of neighbouring cells neighbours. At each rebuild the balls are laid out cell by cell,
// row by row, so that the three cells of a row around a ball are one run of entries. A ball that moves into
// another cell during the pass keeps its place and joins that cell's list of newcomers. Every entry holds where
// its ball stands now, wherever it is found from: a ball found twice is near twice, and the caller keeps each
// number once.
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
        int column, row;
    };
    // Spans the grid over the balls' positions with cells of at least `cellSize`.
    void spanOver(const std::vector<std::shared_ptr<Ball>>& balls, float cellSize);
    // The cell `position` counts in; false when it cannot be indexed (not a finite number).
    bool cellOf(const ofVec3f& position, Cell& cell) const;
    // The cell's number, row by row, or -1 for a position that cannot be indexed.
    int cellNumberAt(const ofVec3f& position) const;
    std::size_t cellCount() const { return static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_); }
    void layOutByCell(const std::vector<std::shared_ptr<Ball>>& balls);
    void indexReferences(const std::vector<std::shared_ptr<Ball>>& balls);

    double cellSize_ = 1;
    double originX_ = 0, originY_ = 0;  // the corner of cell (0, 0)
    int columns_ = 1, rows_ = 1;
    std::vector<int> runStarts_;        // per cell, and one past: the first slot of its run
    std::vector<int> newcomerHeads_;    // per cell: the slot of the last ball that moved in, -1 for none
    std::vector<int> nextNewcomers_;    // per slot: the slot of the ball that moved in before it, -1 for none
    std::size_t newcomerCount_ = 0;     // moves into another cell since the rebuild
    std::vector<int> ballCells_;        // during a rebuild: each ball's cell
    std::vector<std::size_t> slotOf_;   // per ball: its slot
    std::vector<Entry> entries_;        // per slot
    std::vector<int> cells_;            // per slot: the cell of its ball now, -1 when not indexed
    // Index of each live ball by reference number: a table from the smallest number, or, when the numbers
    // are spread too thinly for a table, pairs sorted by number.
    int firstRef_ = 0;
    std::vector<int> indexByRef_;
    std::vector<std::pair<int, int>> refToIndex_;
};
