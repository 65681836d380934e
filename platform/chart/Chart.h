#pragma once
// The one chart of every graph window: curves of points in record order on the left or the
// right Y axis (the null value -99999 is a gap), per-axis scales applied at every rescale,
// linear or log axes, titles, point marks, annotations, clicks and double clicks naming curve
// and point, rectangle zoom with undo, a menu owners extend, printing and report rendering.
//
// Appending is cheap and never draws: every change queues one redraw on a zero timer, so a
// live graph that gains a point per sample redraws at most once per loop turn, and never while
// a handler runs pending events without timers. Large curves are drawn thinned (see
// Thinning.h); clicks still name the record index of the full data.

#include "platform/chart/AxisScale.h"
#include "platform/chart/CurveStyle.h"

#include <QPointF>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QCPAxis;
class QCPItemTracer;
class QCPTextElement;
class QCustomPlot;
class QMenu;
class QMouseEvent;
class QPainter;
class QPrinter;
class QRectF;
class QTimer;

namespace qdx::chart {

class RecordCurve;

// The actions of the chart's menu, in menu order.
enum class ChartAction { UndoZoom, ZeroOrigin, LogX, LogY, Print };

// Asks where to print; false when the operator cancelled. The default shows the print dialog;
// tests install one that prints to a PDF file.
using PrinterChooser = std::function<bool(QPrinter& printer, QWidget* parent)>;
void setPrinterChooser(PrinterChooser chooser); // empty: the print dialog again

class Chart : public QWidget {
    Q_OBJECT
public:
    // Pixels from a point within which a click picks it.
    static constexpr double kClickReach_px = 5;

    explicit Chart(QWidget* parent = nullptr);
    ~Chart() override;

    // --- titles
    void setTitle(const QString& title);
    QString title() const { return title_; }
    void setSubtitle(const QString& subtitle);
    QString subtitle() const { return subtitle_; }
    void setAxisLabel(Axis axis, const QString& label);
    QString axisLabel(Axis axis) const;

    // --- axes. Changing a scale or an axis type ends any zoom.
    void setScale(Axis axis, const AxisScale& scale);
    AxisScale scale(Axis axis) const { return axes_[index(axis)].scale; }
    void setAxisType(Axis axis, AxisType type);
    AxisType axisType(Axis axis) const { return axes_[index(axis)].type; }
    // Zero origin: X and Y each fix their minimum at 0 when linear (and may not turn log until
    // it ends), or stay automatic when log; ending it makes both automatic.
    void setZeroOrigin(bool on);
    bool zeroOrigin() const { return zeroOrigin_; }
    bool canChangeAxisType(Axis axis) const;
    // The range shown now (the zoomed one while zoomed).
    Range range(Axis axis) const;

    // --- curves, numbered from 0 in the order added
    int addCurve(const QString& name = {}, Axis yAxis = Axis::Y);
    void removeCurve(int curve);
    void removeAllCurves();
    int curveCount() const { return static_cast<int>(curves_.size()); }
    void setCurveName(int curve, const QString& name); // named curves are listed in the legend
    QString curveName(int curve) const;
    void setCurveAxis(int curve, Axis yAxis);
    Axis curveAxis(int curve) const;
    void setCurveStyle(int curve, const CurveStyle& style);
    CurveStyle curveStyle(int curve) const;
    QColor curveColourShown(int curve) const;
    // The style new curves get (colours still follow their index when left invalid).
    void setDefaultStyle(const CurveStyle& style) { defaultStyle_ = style; }

    // --- points (kNullValue or a non-finite value in either coordinate makes a gap)
    void appendPoint(int curve, double x, double y);
    void setPoints(int curve, std::vector<double> x, std::vector<double> y);
    void setPoint(int curve, int point, double x, double y); // grows the curve with gaps
    void clearPoints(int curve);
    void clearAllPoints();
    int pointCount(int curve) const;
    QPointF point(int curve, int point) const; // NaN in a coordinate that is a gap
    bool isGap(int curve, int point) const;

    // --- annotations: numbered marks at an (X, left Y) position, such as picked points,
    //     drawn above the curves
    void setAnnotation(int number, double x, double y);
    void clearAnnotations();
    int annotationCount() const;
    std::optional<QPointF> annotation(int number) const;

    // --- zoom: each rectangle the operator drags pushes the view it replaces
    bool isZoomed() const { return !zoomStack_.empty(); }
    int zoomDepth() const { return static_cast<int>(zoomStack_.size()); }
    void undoZoom();  // one step back
    void resetZoom(); // all the way back

    // --- positions on the widget
    QWidget* canvas() const; // receives the mouse
    QRect plotArea() const;  // inside the axes, on the canvas
    QPointF toPixel(double x, double y, Axis yAxis = Axis::Y) const; // canvas coordinates
    QPointF pixelOf(int curve, int point) const;

    // --- output
    bool print(QWidget* parent = nullptr); // asks for a printer; false when cancelled
    void printTo(QPrinter& printer);       // the whole page
    bool savePdf(const QString& path);     // A4 landscape; false when it cannot be written
    void render(QPainter& painter, const QRectF& target); // into a report

    // --- menu: the chart's actions; owners add their own
    QMenu* menu() const { return menu_; }
    QAction* action(ChartAction which) const;
    void showMenu(const QPoint& globalPos);
    void setPopupEnabled(bool on) { popupEnabled_ = on; } // right click opens the menu

    // --- drawing: every change queues a redraw; this one draws at once
    void redrawNow();

signals:
    void pointClicked(int curve, int point, bool doubleClick);
    void zoomed();
    void zoomChanged(bool zoomed);
    void axisTypeChanged(qdx::chart::Axis axis, qdx::chart::AxisType type);
    void zeroOriginChanged(bool on);

private:
    struct AxisState {
        AxisScale scale;
        AxisType type = AxisType::Linear;
        bool zeroFixed = false; // fixed at 0 by zero origin
    };
    struct CurveEntry {
        RecordCurve* plot; // owned by plot_
        CurveStyle style;
        Axis axis;
    };
    using View = std::array<Range, 3>; // X, Y, Y2

    static int index(Axis axis) { return static_cast<int>(axis); }
    QCPAxis* shownAxis(Axis axis) const;
    const CurveEntry& entry(int curve) const;
    CurveEntry& entry(int curve);
    void applyStyle(int curve);
    void rebuildLegend();
    void rebuildTitles();
    void updateRightAxis();
    void invalidate();
    void queueRedraw();
    void refreshRanges();
    Range scaledRange(Axis axis) const;
    View currentView();
    void showView(const View& view);
    void endZoom();
    void buildMenu();
    void updateMenu();

    void onMousePress(QMouseEvent* event);
    void onMouseRelease(QMouseEvent* event);
    void onMouseDoubleClick(QMouseEvent* event);
    void onRectangle(const QRect& rect, QMouseEvent* event);
    void pick(const QPointF& pixel, bool doubleClick);

    QCustomPlot* plot_;
    QCPTextElement* titleElement_;
    QCPTextElement* subtitleElement_;
    std::vector<CurveEntry> curves_;
    std::vector<QCPItemTracer*> annotations_; // owned by plot_; null where no mark has that number
    std::array<AxisState, 3> axes_;
    std::vector<View> zoomStack_;
    bool zeroOrigin_ = false;
    bool rangesStale_ = true;
    CurveStyle defaultStyle_;
    QString title_;
    QString subtitle_;
    QMenu* menu_;
    QTimer* redrawTimer_;
    std::array<QAction*, 5> actions_{};
    bool popupEnabled_ = false;
    QPoint pressPos_;
    bool pressed_ = false;
};

} // namespace qdx::chart
