// The chart keeps its series and axes for its lifetime and replaces their points at
// each redraw. The line is drawn with straight segments between its samples (the
// cumulative distribution is monotone; a spline could overshoot it).
#include "app/StatViewChart.h"

#include <QAreaSeries>
#include <QBrush>
#include <QChart>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QLinearGradient>
#include <QPalette>
#include <QPen>
#include <QValueAxis>

#include <cfloat>
#include <cmath>

namespace orbelle::app {

namespace {

// [v - h, v + h] with h half the size of v (0.5 around 0), kept inside the doubles.
std::pair<double, double> widened(double v) {
    const double h = v != 0 ? std::fabs(v) / 2 : 0.5;
    return {std::fmax(v - h, -DBL_MAX), std::fmin(v + h, DBL_MAX)};
}

bool finitePoint(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

}  // namespace

std::pair<double, double> chartDomain(double rangemin, double rangemax, const std::vector<Distribution>& samples) {
    if (std::isfinite(rangemin) && std::isfinite(rangemax)) {
        if (rangemin < rangemax)
            return {rangemin, rangemax};
        if (rangemin > rangemax)
            return {rangemax, rangemin};
        return widened(rangemin);
    }
    double lo = INFINITY;
    double hi = -INFINITY;
    for (const Distribution& d : samples) {
        if (std::isfinite(d.x)) {
            lo = std::fmin(lo, d.x);
            hi = std::fmax(hi, d.x);
        }
    }
    if (lo < hi)
        return {lo, hi};
    if (lo == hi)
        return widened(lo);
    return {0, 1};
}

ChartPoints chartPoints(const std::vector<Distribution>& samples, double barHalfWidth) {
    ChartPoints points;
    for (const Distribution& d : samples) {
        if (d.cdf >= 0 && finitePoint(d.x, d.cdf))
            points.line.append({d.x, d.cdf});
        if (d.pdf >= 0 && finitePoint(d.x, d.pdf))
            points.area.append({d.x, d.pdf});
        if (d.delta > 0 && finitePoint(d.x, d.delta)) {
            points.bars.append({d.x - barHalfWidth, 0});
            points.bars.append({d.x - barHalfWidth, d.delta});
            points.bars.append({d.x + barHalfWidth, d.delta});
            points.bars.append({d.x + barHalfWidth, 0});
        }
    }
    return points;
}

StatChart::StatChart(QChart* chart, const QPalette& palette) : chart_(chart) {
    chart_->legend()->hide();
    chart_->setBackgroundVisible(false);
    chart_->setBackgroundRoundness(0);
    chart_->setMargins(QMargins(0, 0, 0, 0));
    chart_->layout()->setContentsMargins(0, 0, 0, 0);

    // Density area, filled from 0 (its colours come with the palette).
    areaUpper_ = new QLineSeries(chart_);
    area_ = new QAreaSeries(areaUpper_);
    area_->setName(QStringLiteral("PDF"));
    area_->setPen(Qt::NoPen);

    // Point masses: red bars.
    barsUpper_ = new QLineSeries(chart_);
    bars_ = new QAreaSeries(barsUpper_);
    bars_->setName(QStringLiteral("delta"));
    bars_->setBrush(QColor(Qt::red));
    bars_->setPen(Qt::NoPen);

    // Cumulative line on top: 5 wide, butt caps, miter joins (limit 10), red to white
    // to blue across the plot area (the line is stroked in segments, so the gradient is
    // given in the plot's coordinates, not the bounding box of each segment).
    line_ = new QLineSeries(chart_);
    line_->setName(QStringLiteral("CDF"));
    const auto colourLine = [line = line_](const QRectF& plot) {
        QLinearGradient colour(plot.left(), 0, plot.right(), 0);
        colour.setColorAt(0, QColor(255, 59, 48));
        colour.setColorAt(0.5, QColor(Qt::white));
        colour.setColorAt(1, QColor(0, 122, 255));
        QPen pen(QBrush(colour), 5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        line->setPen(pen);
    };
    colourLine(chart_->plotArea());
    QObject::connect(chart_, &QChart::plotAreaChanged, line_, colourLine);

    chart_->addSeries(area_);
    chart_->addSeries(bars_);
    chart_->addSeries(line_);

    xAxis_ = new QValueAxis(chart_);
    yAxis_ = new QValueAxis(chart_);
    for (QValueAxis* axis : {xAxis_, yAxis_})
        axis->setLabelFormat(QStringLiteral("%g"));
    chart_->addAxis(xAxis_, Qt::AlignBottom);
    chart_->addAxis(yAxis_, Qt::AlignLeft);
    for (QAbstractSeries* series : chart_->series()) {
        series->attachAxis(xAxis_);
        series->attachAxis(yAxis_);
    }
    setPalette(palette);
    setValues(nullptr, 0, 1);
}

void StatChart::setPalette(const QPalette& palette) {
    // Density area: from the primary to the secondary text colour, both at half opacity.
    QColor primary = palette.color(QPalette::WindowText);
    QColor secondary = palette.color(QPalette::PlaceholderText);
    primary.setAlphaF(0.5);
    secondary.setAlphaF(0.5);
    QLinearGradient fill(0, 0, 0, 1);
    fill.setCoordinateMode(QGradient::ObjectMode);
    fill.setColorAt(0, primary);
    fill.setColorAt(1, secondary);
    area_->setBrush(fill);
    for (QValueAxis* axis : {xAxis_, yAxis_})
        axis->setLabelsColor(palette.color(QPalette::WindowText));
}

void StatChart::setValues(const data::SamplesRef& cdf, double rangemin, double rangemax) {
    const std::vector<Distribution> samples =
        StatView::squashDistribution(StatView::distribution(cdf), rangemin, rangemax);
    const auto [lo, hi] = chartDomain(rangemin, rangemax, samples);
    // Bars a few points wide at any zoom: a fixed share of the shown interval.
    const ChartPoints points = chartPoints(samples, hi / 400 - lo / 400);
    line_->replace(points.line);
    areaUpper_->replace(points.area);
    barsUpper_->replace(points.bars);
    xAxis_->setRange(lo, hi);
    // Every value of the three series lies in [0, 1].
    yAxis_->setRange(0, 1);
}

}  // namespace orbelle::app
