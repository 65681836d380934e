#pragma once
// A curve of the chart: all its points in record order, drawn through a thinned copy that is
// rebuilt only when the data, the axes or the drawing size changed. The line's copy keeps each
// point's record index as the curve's sort key, so the curve never reorders by x. The marks
// are drawn apart from the line, from their own thinned copy; on a screen as one prepared
// image each, since thousands of antialiased shapes would cost a live graph its redraw.

#include "platform/chart/CurveData.h"

#include <qcustomplot.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace qdx::chart {

class RecordCurve : public QCPCurve {
public:
    struct Hit {
        std::size_t index;
        double distance2_px; // squared distance in pixels
    };

    RecordCurve(QCPAxis* keyAxis, QCPAxis* valueAxis);

    CurveData& points() { return points_; }
    const CurveData& points() const { return points_; }

    // The mark drawn at every point (ssNone: none); the line is QCPCurve's own line style.
    void setMarkStyle(const QCPScatterStyle& style);

    // The drawable point nearest to `pixel` no farther than `reach_px`.
    std::optional<Hit> nearestPoint(const QPointF& pixel, double reach_px) const;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    struct Drawn {
        std::uint64_t version;
        QCPRange keyRange;
        QCPRange valueRange;
        bool keyLog;
        bool valueLog;
        QRect rect;
        bool vectorized;
        bool line;
        double markSize;
        bool operator==(const Drawn&) const = default;
    };

    void refresh(bool vectorized);
    void drawMarks(QCPPainter* painter, bool vectorized);
    const QPixmap& markImage(double pixelRatio);

    CurveData points_;
    QCPScatterStyle markStyle_;
    std::optional<Drawn> drawn_;
    std::vector<std::size_t> marks_; // record indices of the marks drawn
    QPixmap markImage_;
};

} // namespace qdx::chart
