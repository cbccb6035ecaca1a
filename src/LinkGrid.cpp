// The spatial grid of the per-frame link pass.
#include "LinkGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The grid never has more cells than this for `balls` balls: past it, its cells grow wider.
std::size_t mostCellsFor(std::size_t balls) { return balls * 2 + 64; }

}  // namespace

// The order matters: the span sets the number of columns and rows, which the layout and the
// newcomer lists are sized by. Ball indices given to `move` and `positionOf` are those of `balls`
// here, until the next rebuild.
void LinkGrid::rebuild(const std::vector<std::shared_ptr<Ball>>& balls, float cellSize) {
    spanOver(balls, cellSize);
    layOutByCell(balls);
    newcomerHeads_.assign(cellCount(), -1);
    nextNewcomers_.assign(balls.size(), -1);
    newcomerCount_ = 0;
    indexReferences(balls);
}

void LinkGrid::spanOver(const std::vector<std::shared_ptr<Ball>>& balls, float cellSize) {
    double left = 0, right = 0, top = 0, bottom = 0;
    bool any = false;
    for (const auto& ball : balls) {
        const double x = ball->position.x, y = ball->position.y;
        // A ball at a position that is not finite would spoil the bounds for all the others, so it
        // takes no part in them.
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        left = any ? std::min(left, x) : x;
        right = any ? std::max(right, x) : x;
        top = any ? std::min(top, y) : y;
        bottom = any ? std::max(bottom, y) : y;
        any = true;
    }
    originX_ = left;
    originY_ = top;
    // Zero, a negative size and NaN all fail the test and give cells 1 wide, so the divisions
    // below stay defined.
    cellSize_ = cellSize > 0 ? cellSize : 1;
    // The added 1 gives the far edge a cell of its own: an extent of 200 with cells of 100 makes 3
    // columns. Ten balls may have 84 cells, so 1000 by 1000 at 100, which is 11 x 11 = 121, widens
    // to 200 and ends as 6 x 6. Cells only grow, which keeps them at least as wide as asked.
    const auto span = [&](double extent) { return std::floor(extent / cellSize_) + 1; };
    while (span(right - left) * span(bottom - top) > static_cast<double>(mostCellsFor(balls.size()))) cellSize_ *= 2;
    columns_ = static_cast<int>(span(right - left));
    rows_ = static_cast<int>(span(bottom - top));
}

bool LinkGrid::cellOf(const ofVec3f& position, Cell& cell) const {
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) return false;
    const double column = std::floor((static_cast<double>(position.x) - originX_) / cellSize_);
    const double row = std::floor((static_cast<double>(position.y) - originY_) / cellSize_);
    // The clamp comes before the conversion because a double outside int's range has no defined
    // value as an int.
    cell = {static_cast<int>(std::clamp(column, 0.0, static_cast<double>(columns_ - 1))),
            static_cast<int>(std::clamp(row, 0.0, static_cast<double>(rows_ - 1)))};
    return true;
}

int LinkGrid::cellNumberAt(const ofVec3f& position) const {
    Cell cell;
    return cellOf(position, cell) ? cell.row * columns_ + cell.column : -1;
}

// A counting sort of the balls by cell, in the order of the balls within each; the balls that are not indexed
// come last. Placed from the last ball back, each cell's count of slots ends at the first slot of its run.
void LinkGrid::layOutByCell(const std::vector<std::shared_ptr<Ball>>& balls) {
    const std::size_t notIndexed = cellCount();
    const auto runOf = [&](std::size_t i) {
        return ballCells_[i] >= 0 ? static_cast<std::size_t>(ballCells_[i]) : notIndexed;
    };
    // One count per cell, one for the balls not indexed, and an end mark. With two cells and three
    // balls in cells 1, 0, 1 the counts are 1, 2, 0, 0 and their running sums 1, 3, 3, 3. Placing
    // from the back puts ball 2 in slot 2, ball 1 in slot 0 and ball 0 in slot 1, which leaves the
    // starts 0, 1, 3, 3.
    runStarts_.assign(notIndexed + 2, 0);
    ballCells_.resize(balls.size());
    for (std::size_t i = 0; i < balls.size(); ++i) {
        ballCells_[i] = cellNumberAt(balls[i]->position);
        ++runStarts_[runOf(i)];
    }
    for (std::size_t c = 1; c < runStarts_.size(); ++c) runStarts_[c] += runStarts_[c - 1];
    slotOf_.resize(balls.size());
    entries_.resize(balls.size());
    cells_.resize(balls.size());
    for (std::size_t i = balls.size(); i-- > 0;) {
        const auto slot = static_cast<std::size_t>(--runStarts_[runOf(i)]);
        slotOf_[i] = slot;
        entries_[slot] = {balls[i]->position, balls[i]->getRefNumber()};
        cells_[slot] = ballCells_[i];
    }
}

void LinkGrid::indexReferences(const std::vector<std::shared_ptr<Ball>>& balls) {
    // Both forms are emptied first, since `indexOf` takes a table that is not empty as the one in
    // use.
    indexByRef_.clear();
    refToIndex_.clear();
    if (balls.empty()) return;
    const auto [lowest, highest] = std::minmax_element(
        balls.begin(), balls.end(), [](const auto& a, const auto& b) { return a->getRefNumber() < b->getRefNumber(); });
    firstRef_ = (*lowest)->getRefNumber();
    // Counted in 64 bits, as the distance between two ints can be more than an int holds. Ten
    // balls get a table when their numbers span at most 104.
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

void LinkGrid::move(std::size_t index, const ofVec3f& position) {
    const std::size_t slot = slotOf_[index];
    // The position is stored even when the cell stays the same: distances and `positionOf` read it
    // from here.
    entries_[slot].position = position;
    const int cell = cellNumberAt(position);
    if (cell == cells_[slot]) return;
    cells_[slot] = cell;
    // The entry may still be reached through its old cell, but its distance is then infinite or
    // not a number and fails the test against a finite bound.
    if (cell < 0) return;
    int& head = newcomerHeads_[static_cast<std::size_t>(cell)];
    // The ball goes to the front of the list. A slot has one link, so the lists stay whole as long
    // as a ball changes cell at most once between rebuilds.
    nextNewcomers_[slot] = head;
    head = static_cast<int>(slot);
    ++newcomerCount_;
}

std::size_t LinkGrid::collectNear(const ofVec3f& position, float squaredBound, std::vector<int>& refs) const {
    Cell centre;
    if (!cellOf(position, centre)) return 0;
    // Each move into another cell may find its ball once more.
    refs.resize(entries_.size() + newcomerCount_);
    const Entry* entries = entries_.data();
    int* out = refs.data();
    std::size_t count = 0;
    const auto visit = [&](const Entry& entry) {
        out[count] = entry.ref;
        count += entry.position.squareDistance(position) < squaredBound ? 1 : 0;
    };
    const int firstColumn = std::max(centre.column - 1, 0), lastColumn = std::min(centre.column + 1, columns_ - 1);
    for (int row = std::max(centre.row - 1, 0); row <= std::min(centre.row + 1, rows_ - 1); ++row) {
        // With 10 columns and a centre at column 4 of row 2, these are cells 23 to 25, and their
        // slots run from the start of 23 up to the start of 26. After the grid's last cell comes
        // the start of the balls not indexed, which are thus left out.
        const int first = row * columns_ + firstColumn, last = row * columns_ + lastColumn;
        for (int slot = runStarts_[first]; slot < runStarts_[last + 1]; ++slot) visit(entries[slot]);
        for (int cell = first; cell <= last; ++cell) {
            for (int slot = newcomerHeads_[cell]; slot >= 0; slot = nextNewcomers_[static_cast<std::size_t>(slot)]) {
                visit(entries[slot]);
            }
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
    // Indices start at 0, so a pair with -1 sorts before every pair of the same number and the
    // search lands on the first of them.
    const auto found = std::lower_bound(refToIndex_.begin(), refToIndex_.end(), std::make_pair(ref, -1));
    return found != refToIndex_.end() && found->first == ref ? found->second : -1;
}
