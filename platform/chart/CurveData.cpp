/*
 * Keeps a curve's two coordinate columns, with the null value and non-finite inputs stored as NaN
 * gaps. It also caches the extents of the drawable points for one pair of axis kinds. append
 * widens a cache that already exists, so a live curve never rescans its history. assign, setPoint
 * and clear drop the cache, and the next extents() call rescans and caches for the kinds it was
 * asked for. Every edit bumps the version.
 */
#include "platform/chart/CurveData.h"

#include <algorithm>
#include <cmath>

namespace qdx::chart {

void Extent::add(double value) {
    min = std::min(min, value);
    max = std::max(max, value);
}

void Extent::unite(const Extent& other) {
    min = std::min(min, other.min);
    max = std::max(max, other.max);
}

bool isDrawable(double x, double y, bool logX, bool logY) {
    return std::isfinite(x) && std::isfinite(y) && (!logX || x > 0) && (!logY || y > 0);
}

// Infinities are folded to NaN as well, so a stored value is either finite or a gap.
double CurveData::stored(double value) {
    return value == kNullValue || !std::isfinite(value) ? std::numeric_limits<double>::quiet_NaN()
                                                        : value;
}

void CurveData::append(double x, double y) {
    x = stored(x);
    y = stored(y);
    x_.push_back(x);
    y_.push_back(y);
    ++version_;
    // Only a cache already built is kept current; with none, extents() scans later. Example: with
    // a cache for a log Y axis, appending (1, 0) leaves the extents unchanged, since 0 fails the
    // log test.
    if (cache_ && isDrawable(x, y, cache_->logX, cache_->logY)) {
        cache_->extents.x.add(x);
        cache_->extents.y.add(y);
    }
}

void CurveData::assign(std::vector<double> x, std::vector<double> y) {
    const std::size_t n = std::min(x.size(), y.size());
    x.resize(n);
    y.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = stored(x[i]);
        y[i] = stored(y[i]);
    }
    x_ = std::move(x);
    y_ = std::move(y);
    ++version_;
    // The cut or replaced columns may have removed extreme points, which a cache can only grow
    // past, never shrink back from.
    cache_.reset();
}

void CurveData::setPoint(std::size_t index, double x, double y) {
    if (index >= x_.size()) {
        // Padding with NaN makes every new point before `index` a gap.
        x_.resize(index + 1, std::numeric_limits<double>::quiet_NaN());
        y_.resize(index + 1, std::numeric_limits<double>::quiet_NaN());
    }
    x_[index] = stored(x);
    y_[index] = stored(y);
    ++version_;
    // Overwriting a point can remove a current minimum or maximum, so the cache cannot simply be
    // widened as append does.
    cache_.reset();
}

void CurveData::clear() {
    x_.clear();
    y_.clear();
    ++version_;
    cache_.reset();
}

bool CurveData::isGap(std::size_t index) const {
    return std::isnan(x_.at(index)) || std::isnan(y_.at(index));
}

CurveData::Extents CurveData::extents(bool logX, bool logY) const {
    if (cache_ && cache_->logX == logX && cache_->logY == logY)
        return cache_->extents;
    Extents extents;
    for (std::size_t i = 0; i < x_.size(); ++i) {
        if (isDrawable(x_[i], y_[i], logX, logY)) {
            extents.x.add(x_[i]);
            extents.y.add(y_[i]);
        }
    }
    cache_ = Cache{logX, logY, extents};
    return extents;
}

} // namespace qdx::chart
