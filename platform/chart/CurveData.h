#pragma once
// The points of one curve in record order (index i is the i-th row given), with the null value
// turned into a gap, and the extents automatic scaling needs, kept current as points arrive so
// that a live graph appending one point per sample never walks its whole history.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace qdx::chart {

// The system's null value: a point with it in either coordinate is not drawn (a gap).
inline constexpr double kNullValue = -99999.0;

// Smallest and largest of the values a curve draws along one axis.
struct Extent {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();

    bool isEmpty() const { return !(min <= max); }
    void add(double value);
    void unite(const Extent& other);
};

// Whether a point can be drawn on axes of these kinds: finite, and above 0 on a log axis.
bool isDrawable(double x, double y, bool logX, bool logY);

class CurveData {
public:
    struct Extents {
        Extent x;
        Extent y;
    };

    void append(double x, double y);
    // Replaces every point; the longer of the two columns is cut to the shorter.
    void assign(std::vector<double> x, std::vector<double> y);
    // Sets point `index`, adding gaps up to it when the curve is shorter.
    void setPoint(std::size_t index, double x, double y);
    void clear();

    std::size_t size() const { return x_.size(); }
    const std::vector<double>& xs() const { return x_; }
    const std::vector<double>& ys() const { return y_; }
    // A gap reads as NaN in the coordinate that held the null value.
    bool isGap(std::size_t index) const;

    // Extents of the points drawable on axes of these kinds.
    Extents extents(bool logX, bool logY) const;
    // Changes with every edit, so a drawing can tell that its copy is stale.
    std::uint64_t version() const { return version_; }

private:
    struct Cache {
        bool logX;
        bool logY;
        Extents extents;
    };

    static double stored(double value);

    std::vector<double> x_;
    std::vector<double> y_;
    std::uint64_t version_ = 0;
    mutable std::optional<Cache> cache_;
};

} // namespace qdx::chart
