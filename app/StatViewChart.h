// The statistics chart on Qt Charts: the cumulative line, the density area and the
// point-mass bars over one value axis and one shared y axis, from the squashed
// chart samples. Used by the overlay's panel and, freshly made, by its PDF.
#pragma once

#include "app/StatView.h"

#include <QList>
#include <QPointF>

#include <utility>

class QAreaSeries;
class QChart;
class QLineSeries;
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

class StatChart {
public:
    // Adds the series and the two axes to `chart` (not owned) and styles it after `palette`.
    StatChart(QChart* chart, const QPalette& palette);

    // Recolours the axis labels and the density area after `palette`.
    void setPalette(const QPalette& palette);

    // Redraws from the squashed distribution of `cdf` over [rangemin, rangemax].
    void setValues(const data::SamplesRef& cdf, double rangemin, double rangemax);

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
};

}  // namespace orbelle::app
