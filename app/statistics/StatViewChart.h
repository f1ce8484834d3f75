// The statistics chart on Qt Charts: the cumulative line, the density area and the
// point-mass bars over one value axis and one shared y axis, from the squashed
// chart samples. Used by the overlay's panel and, freshly made, by its PDF.
#pragma once

#include "app/statistics/StatView.h"

#include <QList>
#include <QMetaObject>
#include <QPointF>
#include <QSizeF>

#include <memory>

#include <utility>

class QAreaSeries;
class QChart;
class QGraphicsItem;
class QGraphicsScene;
class QLineSeries;
class QPainter;
class QPalette;
class QValueAxis;

namespace orbelle::app {

// The x interval the chart shows: exactly [rangemin, rangemax] when both are finite
// and rangemin < rangemax. Otherwise a drawable stand-in: a reversed range is shown
// the right way round; an empty one is widened by half its value's size (1 around 0);
// a range with an end that is infinite or NaN shows the finite extent of `samples`
// (widened the same way when it is a single value; [0, 1] when there is none).
std::pair<double, double> chartDomain(double rangemin, double rangemax, const std::vector<Distribution>& samples);

// The points of the three series, in sample order, leaving out any point that is
// not finite (Qt Charts cannot place it). A bar is a rectangle of half-width
// `barHalfWidth` from 0 to its delta, traced along the axis.
struct ChartPoints {
    QList<QPointF> line;  // (x, cdf) where cdf >= 0
    QList<QPointF> area;  // (x, pdf) where pdf >= 0
    QList<QPointF> bars;  // four corners per sample with delta > 0
};
ChartPoints chartPoints(const std::vector<Distribution>& samples, double barHalfWidth);

// The chart's layout across a width of `width`: the plot area, which spans the x
// domain, of width `plot` at `left`, leaving `gutterLeft` and `gutterRight` for what
// lies beside it (the y labels, half an end label, the squash margins). `leftShare`
// and `rightShare` are the margins' widths as shares of the domain's width; the plot
// is as wide as the width allows with every gutter at least its minimum.
struct PlotSpan {
    double left = 0;
    double plot = 0;
};
PlotSpan plotSpan(double width, double gutterLeft, double gutterRight, double leftShare, double rightShare);

class StatChart {
public:
    // Adds the series and the two axes to `chart` (not owned) and styles it after `palette`.
    StatChart(QChart* chart, const QPalette& palette);
    ~StatChart();
    StatChart(const StatChart&) = delete;
    StatChart& operator=(const StatChart&) = delete;

    // Recolours the axis labels and the density area after `palette`.
    void setPalette(const QPalette& palette);

    // Redraws from the squashed distribution of `cdf` over [rangemin, rangemax].
    void setValues(const data::SamplesRef& cdf, double rangemin, double rangemax);

    // Places the plot area inside the chart's current size: room for the axis
    // labels, whole, and for the squash margins beside the domain that the samples
    // reach into. Runs by itself whenever the chart is resized.
    void layOut();

    QChart* chart() const { return chart_; }
    QLineSeries* cdfLine() const { return line_; }
    QAreaSeries* pdfArea() const { return area_; }
    QAreaSeries* deltaBars() const { return bars_; }
    QValueAxis* xAxis() const { return xAxis_; }
    QValueAxis* yAxis() const { return yAxis_; }

private:
    QChart* chart_;
    QLineSeries* line_ = nullptr;
    QLineSeries* areaUpper_ = nullptr;
    QAreaSeries* area_ = nullptr;
    QLineSeries* barsUpper_ = nullptr;
    QAreaSeries* bars_ = nullptr;
    QValueAxis* xAxis_ = nullptr;
    QValueAxis* yAxis_ = nullptr;
    QGraphicsItem* marks_ = nullptr;
    // How far the samples reach past the domain's ends, as shares of its width.
    double leftShare_ = 0;
    double rightShare_ = 0;
    QMetaObject::Connection resized_;
};

// A scene holding one fresh chart of `cdf` over [rangemin, rangemax], laid out at
// `size` from (0, 0) and styled after `palette`.
std::unique_ptr<QGraphicsScene> chartScene(QSizeF size, const data::SamplesRef& cdf, double rangemin,
                                           double rangemax, const QPalette& palette);

// Draws a fresh chart of `cdf` over [rangemin, rangemax] in `target` (the chart's
// size), styled after `palette`: the drawing of the dragged-out PDF.
void drawChart(QPainter& painter, const QRectF& target, const data::SamplesRef& cdf, double rangemin,
               double rangemax, const QPalette& palette);

}  // namespace orbelle::app
