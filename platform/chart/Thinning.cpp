/*
 * Thins a curve in one pass over its records. Each point that is not a gap and is drawable on the
 * axes is mapped to pixels and fed to a line thinner and a mark thinner; either is absent when its
 * cell size is 0. LineThinner groups consecutive points by grid column, or by the side of the view
 * they lie beyond. It emits a run's kept indices when the cell changes, at a gap, or at the end.
 * MarkThinner keeps the first point to land in each free cell of a two-dimensional grid. Both
 * append to their output vectors in record order.
 */
#include "platform/chart/Thinning.h"

#include <algorithm>
#include <optional>

namespace qdx::chart {

namespace {

// Pixels beyond the view that still count as inside: a mark centred there is partly visible.
constexpr double kMarkReach = 16;

// A line cell is a column of the view (>= 0) or one side beyond it.
constexpr long long kLeft = -1;
// Columns are never negative, so a run beyond a side can never merge with a run inside the view.
constexpr long long kRight = -2;
constexpr long long kAbove = -3;
constexpr long long kBelow = -4;

// The reach of the view on both axes, as cells of one grid.
struct Grid {
    double left;
    double top;
    double right;
    double bottom;
    double cell;

    // The grid reaches kMarkReach pixels past each edge, so points just outside still fall into
    // cells.
    Grid(const DrawView& view, double cellSize)
        : left(view.left - kMarkReach), top(view.top - kMarkReach), right(view.right + kMarkReach),
          bottom(view.bottom + kMarkReach), cell(cellSize) {}

    bool contains(double px, double py) const {
        return px >= left && px <= right && py >= top && py <= bottom;
    }
    // A plot squeezed below its margins (a window not laid out yet) has an inverted view: no
    // cells at all, never a negative count read as a huge one.
    std::size_t columns() const {
        return right < left ? 0 : std::size_t((right - left) / cell) + 1;
    }
    std::size_t rows() const { return bottom < top ? 0 : std::size_t((bottom - top) / cell) + 1; }
    std::size_t column(double px) const { return std::size_t((px - left) / cell); }
    // Meaningful only for a point inside the grid; e.g. with the left edge at -16 and 1 px cells,
    // px 3.7 gives column 19.
    std::size_t row(double py) const { return std::size_t((py - top) / cell); }
};

class LineThinner {
public:
    LineThinner(const DrawView& view, std::vector<std::size_t>& out)
        : grid_(view, view.lineCell), out_(out) {}

    void point(std::size_t i, double px, double py) {
        const long long cell = cellOf(px, py);
        if (active_ && cell == run_.cell) {
            run_.last = i;
            if (py < run_.lowY) {
                run_.low = i;
                run_.lowY = py;
            }
            if (py > run_.highY) {
                run_.high = i;
                run_.highY = py;
            }
            return;
        }
        flush();
        run_ = {cell, i, i, i, i, py, py};
        active_ = true;
    }

    void gap(std::size_t i) {
        flush();
        // One index per stretch of consecutive gaps is enough to break the line. Since lastWasGap_
        // starts true, gaps before the first point are dropped.
        if (!lastWasGap_) {
            out_.push_back(i);
            lastWasGap_ = true;
        }
    }

    void flush() {
        if (!active_)
            return;
        active_ = false;
        lastWasGap_ = false;
        // Segments within a run beyond one side never enter the view, so only its two ends are
        // needed.
        if (run_.cell < 0) {
            out_.push_back(run_.first);
            if (run_.last != run_.first)
                out_.push_back(run_.last);
            return;
        }
        // Sorting and removing duplicates restores record order. Example: run 5..9 with its lowest
        // pixel y at 7 and highest at 5 gives {5, 5, 7, 9}, emitted as 5, 7, 9.
        std::size_t kept[4] = {run_.first, run_.low, run_.high, run_.last};
        std::sort(kept, kept + 4);
        out_.insert(out_.end(), kept, std::unique(kept, kept + 4));
    }

private:
    struct Run {
        long long cell;
        std::size_t first, last, low, high;
        double lowY, highY;
    };

    long long cellOf(double px, double py) const {
        // Left and right are tested before above and below, so a point beyond a corner counts as
        // beyond its side.
        if (px < grid_.left)
            return kLeft;
        if (px > grid_.right)
            return kRight;
        if (py < grid_.top)
            return kAbove;
        if (py > grid_.bottom)
            return kBelow;
        return static_cast<long long>(grid_.column(px));
    }

    Grid grid_;
    std::vector<std::size_t>& out_;
    Run run_{};
    bool active_ = false;
    bool lastWasGap_ = true; // a curve never starts with a gap
};

class MarkThinner {
public:
    MarkThinner(const DrawView& view, std::vector<std::size_t>& out)
        : grid_(view, view.markCell), taken_(grid_.columns() * grid_.rows(), false), out_(out) {}

    void point(std::size_t i, double px, double py) {
        if (!grid_.contains(px, py))
            return;
        const std::size_t cell = grid_.row(py) * grid_.columns() + grid_.column(px);
        if (cell < taken_.size() && !taken_[cell]) {
            taken_[cell] = true;
            out_.push_back(i);
        }
    }

private:
    Grid grid_;
    std::vector<bool> taken_;
    std::vector<std::size_t>& out_;
};

} // namespace

PointsToDraw pointsToDraw(const CurveData& data, const AxisMap& x, const AxisMap& y,
                          const DrawView& view) {
    PointsToDraw drawn;
    std::optional<LineThinner> line;
    std::optional<MarkThinner> marks;
    if (view.lineCell > 0)
        line.emplace(view, drawn.line);
    if (view.markCell > 0)
        marks.emplace(view, drawn.marks);
    const std::vector<double>& xs = data.xs();
    const std::vector<double>& ys = data.ys();
    for (std::size_t i = 0; i < xs.size(); ++i) {
        // A NaN is a stored gap and breaks the line. A point that is merely undrawable (≤ 0 on a
        // log axis) is skipped below without a break.
        if (std::isnan(xs[i]) || std::isnan(ys[i])) {
            if (line)
                line->gap(i);
            continue;
        }
        if (!isDrawable(xs[i], ys[i], x.log, y.log))
            continue;
        const double px = x.pixel(xs[i]);
        const double py = y.pixel(ys[i]);
        if (line)
            line->point(i, px, py);
        if (marks)
            marks->point(i, px, py);
    }
    // The last run is still held and would be lost without this flush.
    if (line)
        line->flush();
    return drawn;
}

} // namespace qdx::chart
