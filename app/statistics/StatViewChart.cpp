// The chart keeps its series and axes for its lifetime and replaces their points at
// each redraw. Qt Charts clips every series to the plot area, which would cut off the
// margins beside the domain that the squash maps outside values into; so the series
// only hold the points and the styles, and one item of the chart draws all three
// unclipped, through the chart's own mapping from values to positions. The line is
// drawn with straight segments between its samples (the cumulative distribution is
// monotone; a spline could overshoot it).
#include "app/statistics/StatViewChart.h"

#include "app/controls/CFormat.h"

#include <QAreaSeries>
#include <QBrush>
#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>
#include <QLineSeries>
#include <QLinearGradient>
#include <QPalette>
#include <QPen>
#include <QValueAxis>

#include <algorithm>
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

// Positions far outside the chart are pulled in to where the painter still draws
// them exactly; everything past the chart's edges is clipped away anyway.
QPointF bounded(QPointF p) {
    constexpr double limit = 1e6;
    return {std::clamp(p.x(), -limit, limit), std::clamp(p.y(), -limit, limit)};
}

// The three series as the chart shows them: the density area filled down to 0, the
// point-mass bars, then the cumulative line on top, over the whole chart and not
// clipped to the plot area.
class ChartMarks : public QGraphicsItem {
public:
    ChartMarks(QChart* chart, QLineSeries* line, QAreaSeries* area, QAreaSeries* bars)
        : QGraphicsItem(chart), chart_(chart), line_(line), area_(area), bars_(bars) {
        setZValue(100);  // above the grid, the axes and the (hidden) series
    }

    QRectF boundingRect() const override { return chart_->rect(); }

    void geometryChanged() { prepareGeometryChange(); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        painter->save();
        painter->setClipRect(boundingRect());
        painter->setRenderHint(QPainter::Antialiasing);
        const auto at = [this](QPointF value) { return bounded(chart_->mapToPosition(value, line_)); };

        const QList<QPointF> area = area_->upperSeries()->points();
        if (!area.isEmpty()) {
            QPainterPath path(at({area.front().x(), 0}));
            for (const QPointF& p : area)
                path.lineTo(at(p));
            path.lineTo(at({area.back().x(), 0}));
            path.closeSubpath();
            painter->fillPath(path, area_->brush());
        }

        const QList<QPointF> bars = bars_->upperSeries()->points();
        for (qsizetype i = 0; i + 3 < bars.size(); i += 4) {
            QPainterPath bar(at(bars[i]));
            for (qsizetype k = 1; k < 4; ++k)
                bar.lineTo(at(bars[i + k]));
            bar.closeSubpath();
            painter->fillPath(bar, bars_->brush());
        }

        const QList<QPointF> line = line_->points();
        if (line.size() >= 2) {
            QPolygonF polyline;
            polyline.reserve(line.size());
            for (const QPointF& p : line)
                polyline.append(at(p));
            // Red to white to blue along the line, from its first point to its last.
            QLinearGradient colour(polyline.front().x(), 0, polyline.back().x(), 0);
            colour.setColorAt(0, QColor(255, 59, 48));
            colour.setColorAt(0.5, QColor(Qt::white));
            colour.setColorAt(1, QColor(0, 122, 255));
            QPen pen = line_->pen();
            pen.setBrush(colour);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            painter->drawPolyline(polyline);
        }
        painter->restore();
    }

private:
    QChart* chart_;
    QLineSeries* line_;
    QAreaSeries* area_;
    QAreaSeries* bars_;
};

}  // namespace

PlotSpan plotSpan(double width, double gutterLeft, double gutterRight, double leftShare, double rightShare) {
    // The width taken by a plot of width p with its gutters grows with p; find the
    // widest p that fits.
    const auto taken = [&](double p) {
        return p + std::fmax(gutterLeft, p * leftShare) + std::fmax(gutterRight, p * rightShare);
    };
    double lo = 0;
    double hi = std::fmax(width, 0);
    if (taken(hi) <= width) {
        lo = hi;
    } else {
        for (int i = 0; i < 60; ++i) {
            const double mid = (lo + hi) / 2;
            (taken(mid) <= width ? lo : hi) = mid;
        }
    }
    return {std::fmax(gutterLeft, lo * leftShare), lo};
}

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

    // Cumulative line on top: 5 wide, butt caps, miter joins (limit 10); its colours
    // run along the line where it is drawn.
    line_ = new QLineSeries(chart_);
    line_->setName(QStringLiteral("CDF"));
    QPen pen(QColor(Qt::white), 5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    line_->setPen(pen);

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
        series->setVisible(false);
    }
    auto* marks = new ChartMarks(chart_, line_, area_, bars_);
    marks_ = marks;
    resized_ = QObject::connect(chart_, &QChart::geometryChanged, chart_, [this, marks] {
        marks->geometryChanged();
        layOut();
    });
    QObject::connect(chart_, &QChart::plotAreaChanged, chart_, [marks] { marks->update(); });
    setPalette(palette);
    setValues(nullptr, 0, 1);
}

StatChart::~StatChart() { QObject::disconnect(resized_); }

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
    marks_->update();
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

    // How far past the domain the samples reach: at most the squash margin, half
    // the domain's width, on either side.
    double first = lo;
    double last = hi;
    for (const QList<QPointF>* list : {&points.line, &points.area, &points.bars})
        for (const QPointF& p : *list) {
            first = std::fmin(first, p.x());
            last = std::fmax(last, p.x());
        }
    const double width = hi - lo;
    leftShare_ = width > 0 && std::isfinite(width) ? std::clamp((lo - first) / width, 0.0, 0.5) : 0;
    rightShare_ = width > 0 && std::isfinite(width) ? std::clamp((last - hi) / width, 0.0, 0.5) : 0;
    layOut();
    marks_->update();
}

void StatChart::layOut() {
    const QRectF bounds = chart_->rect();
    if (bounds.isEmpty())
        return;
    // The texts of an axis' `count` ticks, as the axis makes them: evenly spaced from
    // its min to its max.
    const auto labels = [](const QValueAxis* axis, int count) {
        QStringList texts;
        count = std::max(count, 2);
        for (int i = 0; i < count; ++i) {
            const double value = axis->min() + i * (axis->max() - axis->min()) / (count - 1);
            texts.append(QString::fromStdString(formatC("%g", value)));
        }
        return texts;
    };
    const QFontMetricsF xMetrics(xAxis_->labelsFont());
    const QFontMetricsF yMetrics(yAxis_->labelsFont());
    const auto widest = [](const QFontMetricsF& metrics, const QStringList& texts) {
        double width = 0;
        for (const QString& text : texts)
            width = std::fmax(width, metrics.horizontalAdvance(text));
        return width;
    };
    const QStringList xLabels = labels(xAxis_, 2);  // the two ends
    const double yLabels = widest(yMetrics, labels(yAxis_, yAxis_->tickCount()));
    // Beside the tick labels: the ticks and the space Qt Charts leaves around them.
    constexpr double labelSpace = 12;
    constexpr double edge = 3;  // whole glyphs and half the line's width at the ends
    const double left = std::fmax(yLabels + labelSpace, xMetrics.horizontalAdvance(xLabels.front()) / 2 + edge);
    const double right = std::fmax(xMetrics.horizontalAdvance(xLabels.back()) / 2 + edge, edge);
    const double top = yMetrics.height() / 2 + edge;
    const double bottom = xMetrics.height() + labelSpace;
    const PlotSpan span = plotSpan(bounds.width(), left, right, leftShare_, rightShare_);
    const QRectF plot(bounds.left() + span.left, bounds.top() + top, span.plot,
                      std::fmax(bounds.height() - top - bottom, 0));

    // As many value ticks, up to five, as leave every label room to be drawn whole
    // (Qt Charts cuts a label short that is wider than the space between its ticks).
    int ticks = 5;
    for (; ticks > 2; --ticks)
        if (span.plot / (ticks - 1) >= widest(xMetrics, labels(xAxis_, ticks)) + labelSpace)
            break;
    if (xAxis_->tickCount() != ticks)
        xAxis_->setTickCount(ticks);
    if (plot != chart_->plotArea()) {
        chart_->setPlotArea(plot);
        // Qt Charts takes a new fixed plot area only at its next layout, which a
        // shown chart is not given by itself: lay it out now.
        chart_->layout()->invalidate();
        chart_->layout()->activate();
    }
}

std::unique_ptr<QGraphicsScene> chartScene(QSizeF size, const data::SamplesRef& cdf, double rangemin,
                                           double rangemax, const QPalette& palette) {
    auto scene = std::make_unique<QGraphicsScene>();
    auto* chart = new QChart;
    scene->addItem(chart);
    // The chart's parts follow the chart, which the scene owns.
    auto* parts = new StatChart(chart, palette);
    QObject::connect(chart, &QObject::destroyed, [parts] { delete parts; });
    parts->setValues(cdf, rangemin, rangemax);
    chart->setGeometry(QRectF(QPointF(0, 0), size));
    return scene;
}

void drawChart(QPainter& painter, const QRectF& target, const data::SamplesRef& cdf, double rangemin,
               double rangemax, const QPalette& palette) {
    const std::unique_ptr<QGraphicsScene> scene = chartScene(target.size(), cdf, rangemin, rangemax, palette);
    scene->render(&painter, target, QRectF(QPointF(0, 0), target.size()));
}

}  // namespace orbelle::app
