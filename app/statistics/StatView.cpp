// The statistics of the quantile samples, and the overlay that shows them: a
// column of the chart panel, the statistics row and the button row.
#include "app/statistics/StatView.h"

#include "app/controls/CFormat.h"
#include "app/files/FileServices.h"
#include "app/statistics/StatViewChart.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QDrag>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orbelle::app {

// ---------------------------------------------------------------------------
// Statistics

Moments StatView::moments(const data::SamplesRef& cdf) {
    // Mean, sigma and the L-moments are integrals over p from 0 to 1, each taken as a weighted sum
    // in a single pass over the samples. Nine is the smallest size with four edge weights at
    // either end and one inner sample between them.
    Moments m;
    if (!cdf || cdf->size() < 9)
        return m;
    const data::Samples& q = *cdf;
    const std::size_t n = q.size();
    const double h = static_cast<double>(n - 1);
    // Weights of the extended open formula, from either end inward; 1 for every inner sample.
    const double weight[5] = {0, (55.0 / 24.0) / h, (-1.0 / 6.0) / h, (11.0 / 8.0) / h, 1 / h};
    double s1 = 0, s2 = 0, s3 = 0, s4 = 0, l2 = 0, l3 = 0, l4 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The index is the distance to the nearer end, capped at 4, so both ends share one table.
        // For n = 9 the weights times h run 0, 55/24, -1/6, 11/8, 1 and back again. They add up to
        // 8, which is h, so an array of equal values gets that value as its mean.
        const double w = weight[std::min<std::size_t>({i, n - 1 - i, 4})];
        const double x = q[i];
        const double p = static_cast<double>(i) / h;
        s1 += w * x;
        s2 += w * (x * x);
        s3 += w * (x * x * x);
        s4 += w * (x * x * x * x);
        // The factors in p are the shifted Legendre polynomials, which give L-moments straight
        // from the quantile function. For q = p, l2 is the integral of (2p - 1)p, so 2/3 - 1/2 =
        // 1/6.
        l2 += w * (2 * p - 1) * x;
        l3 += w * (6 * p * p - 6 * p + 1) * x;
        l4 += w * (20 * p * p * p - 30 * p * p + 12 * p - 1) * x;
    }
    m.mean = s1;
    m.sigma = std::sqrt(s2 - s1 * s1);
    const double mean = m.mean;
    // The central moments come from the raw sums by expanding (x - mean)^3 and (x - mean)^4, which
    // spares a second pass once the mean is known.
    const double m3 = s3 - 3 * s2 * mean + 2 * mean * mean * mean;
    const double m4 = s4 - 4 * mean * s3 + 6 * mean * mean * s2 - 3 * mean * mean * mean * mean;
    m.skewness = m3 / std::pow(m.sigma, 3);
    m.kurtosis = m4 / std::pow(m.sigma, 4);
    m.median = quantile(cdf, 0.5);
    m.lscale = l2;
    m.lskewness = l3 / l2;
    m.lkurtosis = l4 / l2;
    return m;
}

// Blends the two samples around p by distance. With 5 samples and p = 0.3, h * p = 1.2 gives k =
// 1, a = 0.25 and b = 0.5, so the result is 0.8 q[1] + 0.2 q[2].
double StatView::quantile(const data::SamplesRef& cdf, double p) {
    if (!cdf || cdf->size() < 2)
        return 0;
    const data::Samples& q = *cdf;
    const double h = static_cast<double>(q.size() - 1);
    // The interval k is taken in doubles first, so a probability outside [0, 1]
    // (which no caller passes) cannot index outside the array.
    const double last = h - 1;
    const double f = std::floor(h * p);
    // The cap also serves p = 1: with 5 samples, floor(4) becomes 3, and the weights 0 and 1 then
    // yield q[4]. A NaN fails the comparison and takes interval 0 instead of being cast to an
    // integer.
    const auto k = static_cast<std::size_t>(f >= 0 ? std::min(f, last) : 0.0);
    const double a = static_cast<double>(k) / h;
    const double b = static_cast<double>(k + 1) / h;
    return (q[k] * (b - p) + q[k + 1] * (p - a)) / (b - a);
}

// distribution() calls this once per run. Positions within the run are turned into probabilities
// by adding `start`, so separate runs lie on one common cumulative curve.
std::vector<Distribution> StatView::sampleRun(const std::vector<double>& run, std::int64_t n, std::int64_t stride,
                                              std::int64_t start) {
    std::vector<Distribution> out;
    const auto m = static_cast<std::int64_t>(run.size());
    if (m < 1 || stride < 1)
        return out;
    const double h = static_cast<double>(n - 1);
    // Only a run that begins at the very first sample closes the area with 0 here; any other run
    // start is a point of the line alone.
    out.push_back({run[0], static_cast<double>(start) / h, start == 0 ? 0.0 : -1.0, 0});
    // Starting at (m / 2) % stride makes the steps hit the middle value. For m = 101 and stride
    // 16, j runs 2, 18, 34, 50, 66, 82, 98; the check below drops 2 and 98, which lack a full
    // stride on one side.
    for (std::int64_t j = (m / 2) % stride; j < m; j += stride) {
        if (j >= stride && j + stride <= m - 1) {
            const auto u = static_cast<std::size_t>(j);
            const auto s = static_cast<std::size_t>(stride);
            // The probability between the two neighbours is 2 * stride / h, and stride / h is the
            // same for every run of one chart. It is left out because the densities are later
            // divided by their peak. The divisor is above 0 since the run's values increase
            // strictly.
            out.push_back({run[u], static_cast<double>(start + j) / h, 2 / (run[u + s] - run[u - s]), 0});
        }
    }
    if (m >= 2)
        out.push_back({run[static_cast<std::size_t>(m - 1)], static_cast<double>(start + m - 1) / h,
                       start + m == n ? 0.0 : -1.0, 0});
    return out;
}

std::vector<Distribution> StatView::normalizePdf(std::vector<Distribution> list, double peak) {
    // The test keeps the markers intact: -1 still means no area point, and 0 still closes the
    // area.
    for (Distribution& d : list)
        if (d.pdf > 0)
            d.pdf /= peak;
    return list;
}

// Splits the samples into groups of equal neighbours and runs of distinct values. {1, 2, 2, 2, 3}
// gives a line point at 1 with cdf 0, a point mass of 0.5 at 2 and a line point at 3 with cdf 1.
std::vector<Distribution> StatView::distribution(const data::SamplesRef& cdf) {
    std::vector<Distribution> out;
    if (!cdf || cdf->size() < 3)
        return out;
    const data::Samples& q = *cdf;
    const std::size_t n = q.size();
    const auto count = static_cast<std::int64_t>(n);
    const double dp = 1 / static_cast<double>(n - 1);
    std::vector<double> run;
    std::int64_t start = -1;
    double mass = 0;
    const auto flush = [&] {
        const std::vector<Distribution> samples = sampleRun(run, count, 16, start);
        out.insert(out.end(), samples.begin(), samples.end());
        run.clear();
        start = -1;
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (i < n - 1 && q[i + 1] == q[i]) {
            // The open run must go out before the group that ends it, or the output would no
            // longer be in order of x.
            if (!run.empty())
                flush();
            // Each equal pair adds one probability step, so a group of k samples weighs (k - 1) *
            // dp. The group's last sample takes the next branch, which emits the total.
            mass += dp;
        } else if (mass > 0) {
            out.push_back({q[i], -1, -1, mass});
            mass = 0;
        } else {
            // A negative start marks that no run is open; flush() restores it together with the
            // empty run.
            if (start < 0)
                start = static_cast<std::int64_t>(i);
            run.push_back(q[i]);
        }
    }
    if (!run.empty())
        flush();
    double peak = out.empty() ? 0 : out.front().pdf;
    for (const Distribution& d : out)
        if (d.pdf > peak)
            peak = d.pdf;
    // The peak stays at 0 or below when no sample has a density, for example with point masses
    // alone, and there is then nothing to scale.
    if (peak > 0)
        return normalizePdf(std::move(out), peak);
    return out;
}

// The slope is 1 at the range's edge, so values pass into the margin without a kink, and their
// order is kept as they approach its outer end.
double StatView::squash(double x, double rangemin, double rangemax) {
    const double width = rangemax - rangemin;
    // Written as a negation so that a NaN width, from a NaN bound, also leaves x alone.
    if (!(width > 0))
        return x;
    double edge;
    if (x < rangemin)
        edge = rangemin;
    else if (x > rangemax)
        edge = rangemax;
    else
        return x;
    // With no finite margin the squash tends to the identity.
    if (std::isinf(width))
        return x;
    const double l = (x - edge) / width;
    // The formula's limit at the infinities: the outer edge of the margin.
    if (std::isinf(l))
        return edge + std::copysign(width / 2, l);
    // With the range 0 to 10, x = 15 gives l = 0.5 and lands at 10 + 5 / sqrt(2), about 13.54; x =
    // 20 lands at about 14.47. The limit is 15.
    return edge + width * l / std::sqrt(4 * l * l + 1);
}

std::vector<Distribution> StatView::squashDistribution(std::vector<Distribution> list, double rangemin,
                                                       double rangemax) {
    // Only positions move. The densities were computed from the true spacing before this step and
    // are not adjusted to the squashed one.
    for (Distribution& d : list)
        d.x = squash(d.x, rangemin, rangemax);
    return list;
}

// ---------------------------------------------------------------------------
// PDF

void StatView::writePDF(const std::function<void(QPainter&)>& draw, const std::filesystem::path& url, double width,
                        double height) {
    // The negated test turns away a NaN size as well as zero and negative ones.
    if (!(width > 0 && height > 0))
        return;
    QPdfWriter writer(QString::fromStdString(url.string()));
    writer.setResolution(72);  // one painter unit per point
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(width, height), QPageSize::Point, QString(),
                                               QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    QPainter painter;
    if (!painter.begin(&writer))
        return;
    draw(painter);
    // Ending the painter completes the document, which pdfItemProvider() reads back from disk
    // right after this call.
    painter.end();
}

// Draws from the values held at the moment of the call. A failure at any step returns an object
// without data, never null.
std::unique_ptr<QMimeData> StatView::pdfItemProvider(QSize size) const {
    auto provider = std::make_unique<QMimeData>();
    // A fresh name per call keeps a later drag from overwriting a file that an earlier drop may
    // still refer to.
    const std::string name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    const std::optional<std::filesystem::path> url = temporaryURL(name, FileType::pdf);
    if (!url)
        return provider;

    // A fresh chart of the panel's size, 10 points in from every edge of the page.
    const double w = std::max(size.width(), 0);
    const double h = std::max(size.height(), 0);
    // A panel of 600 x 400 gives a page of 620 x 420 with the chart's corner at (10, 10).
    writePDF(
        [&](QPainter& painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            drawChart(painter, QRectF(10, 10, w, h), cdf_, rangemin_, rangemax_, palette());
        },
        *url, w + 20, h + 20);
    temporaryFiles().push_back(*url);

    QFile file(QString::fromStdString(url->string()));
    if (!file.open(QIODevice::ReadOnly))
        return provider;
    provider->setData(QStringLiteral("application/pdf"), file.readAll());
    // The URL serves targets that take files, the data above those that take PDF content directly.
    provider->setUrls({QUrl::fromLocalFile(file.fileName())});
    return provider;
}

// ---------------------------------------------------------------------------
// The overlay

// The chart panel: the chart 30 points in from the leading, trailing and top edges,
// and the drag source of the chart's PDF (a press, then a move past the drag distance).
class StatChartPanel : public QWidget {
public:
    // The chart view covers the panel inside its margins and its viewport receives the mouse
    // events there, hence the filter. The panel's own handlers cover the margins.
    StatChartPanel(StatView* owner, QChartView* view) : QWidget(owner), owner_(owner) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(30, 30, 30, 0);
        layout->addWidget(view);
        view->setParent(this);
        view->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        track(event);
        // Returning false lets the chart view still handle the event.
        return false;
    }
    void mousePressEvent(QMouseEvent* event) override { track(event); }
    void mouseMoveEvent(QMouseEvent* event) override { track(event); }

private:
    StatView* owner_;
    QPointF pressed_;
    bool armed_ = false;

    void track(QEvent* event) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            armed_ = mouse->button() == Qt::LeftButton;
            // Global coordinates stay comparable whether an event comes from the viewport or from
            // the panel, whose local origins differ.
            pressed_ = mouse->globalPosition();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            armed_ = false;
        } else if (event->type() == QEvent::MouseMove && armed_) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The panel's handlers see no release in the margins, so a move without the left
            // button held disarms a press left over from there.
            if (!(mouse->buttons() & Qt::LeftButton)) {
                armed_ = false;
            } else if ((mouse->globalPosition() - pressed_).manhattanLength() >= QApplication::startDragDistance()) {
                // Disarm first: the drag runs its own event loop, and a move handled during or
                // after it must not start a second one.
                armed_ = false;
                owner_->startDrag();
            }
        }
    }
};

namespace {

QString translated(const char* text) { return QCoreApplication::translate("StatView", text); }

// A fixed-width font keeps the digits of the values lined up from row to row.
QFont statisticsFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    return font;
}

QLabel* makeLabel(const QString& text, Qt::Alignment alignment, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

// NaN differs from itself, so a plain comparison would make setValues() redraw at every call while
// a bound is NaN.
bool sameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

StatView::StatView(std::string format, QWidget* parent) : QWidget(parent), format_(std::move(format)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* view = new QChartView;
    chart_ = std::make_unique<StatChart>(view->chart(), palette());
    view->setRenderHint(QPainter::Antialiasing);
    view->setStyleSheet(QStringLiteral("background: transparent"));
    view->setFrameShape(QFrame::NoFrame);
    chartPanel_ = new StatChartPanel(this, view);
    column->addWidget(chartPanel_, 1);

    // Statistics row: three blocks between flexible spaces.
    auto* stats = new QWidget(this);
    stats->setFont(statisticsFont());
    auto* statsRow = new QHBoxLayout(stats);
    statsRow->setContentsMargins(10, 10, 10, 10);
    const char* titles[3] = {"Moments", "L-Moments", "Percentiles"};
    const char* labels[12] = {"Mean μ:", "Stddev σ:",   "Skewness:",  "Kurtosis:", "Median:", "L-scale:",
                              "L-skewness:", "L-kurtosis:", "2.3%:", "15.9%:", "84.1%:", "97.7%:"};
    statsRow->addStretch(1);
    for (int b = 0; b < 3; ++b) {
        auto* block = new QVBoxLayout;
        block->setSpacing(2);
        QLabel* title = makeLabel(translated(titles[b]), Qt::AlignHCenter, stats);
        QFont headline = title->font();
        headline.setBold(true);
        title->setFont(headline);
        block->addWidget(title);
        auto* grid = new QGridLayout;
        grid->setVerticalSpacing(0);
        // One character's width between the labels and the values.
        grid->setHorizontalSpacing(QFontMetrics(stats->font()).horizontalAdvance(QLatin1Char(' ')));
        for (int r = 0; r < 4; ++r) {
            const int i = 4 * b + r;
            grid->addWidget(makeLabel(translated(labels[i]), Qt::AlignTrailing, stats), r, 0);
            // The index runs block by block, so block 1, row 2 is value 6, the L-skewness. The
            // order of labels[] and of valueTexts() must match it.
            values_[static_cast<std::size_t>(i)] = makeLabel({}, Qt::AlignLeading, stats);
            grid->addWidget(values_[static_cast<std::size_t>(i)], r, 1);
        }
        block->addLayout(grid);
        statsRow->addLayout(block);
        statsRow->addStretch(1);
    }
    column->addWidget(stats);

    // Button row.
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(10, 10, 10, 10);
    buttonRow->addStretch(1);
    const char* buttonTitles[4] = {"Set range to μ±5σ", "Set range to μ±3σ", "Set range to 99.73%",
                                   "Set range to 99.99%"};
    for (std::size_t i = 0; i < 4; ++i) {
        buttons_[i] = new QPushButton(translated(buttonTitles[i]), this);
        buttonRow->addWidget(buttons_[i]);
    }
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);
    connect(buttons_[0], &QPushButton::clicked, this, [this] { setRangeFiveSigma(); });
    connect(buttons_[1], &QPushButton::clicked, this, [this] { setRangeThreeSigma(); });
    connect(buttons_[2], &QPushButton::clicked, this, [this] { setRange(range9973[0], range9973[1]); });
    connect(buttons_[3], &QPushButton::clicked, this, [this] { setRange(range9999[0], range9999[1]); });

    // Comes last because it writes into the chart and all twelve labels, which must exist by then.
    refresh();
}

// Defined here because the header only declares StatChart, and deleting it needs the full type.
// Members are destroyed before QWidget deletes its children, so StatChart can disconnect while its
// QChart still exists.
StatView::~StatView() = default;

void StatView::setValues(data::SamplesRef cdf, double rangemin, double rangemax) {
    if (cdf == cdf_ && sameNumber(rangemin, rangemin_) && sameNumber(rangemax, rangemax_))
        return;
    cdf_ = std::move(cdf);
    rangemin_ = rangemin;
    rangemax_ = rangemax;
    refresh();
}

// A new palette changes colours only, so the chart is restyled and no statistics are computed
// again.
void StatView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        chart_->setPalette(palette());
}

void StatView::refresh() {
    chart_->setValues(cdf_, rangemin_, rangemax_);
    const std::array<std::string, 12> texts = valueTexts();
    for (std::size_t i = 0; i < texts.size(); ++i)
        values_[i]->setText(QString::fromStdString(texts[i]));
}

// Without samples all twelve are 0. With 2 to 8 samples the moments, including the median, stay 0
// while the percentiles are already interpolated.
std::array<std::string, 12> StatView::valueTexts() const {
    const Moments m = moments(cdf_);
    const double values[12] = {m.mean,     m.sigma,     m.skewness,  m.kurtosis,
                               m.median,   m.lscale,    m.lskewness, m.lkurtosis,
                               quantile(cdf_, percentiles[0]), quantile(cdf_, percentiles[1]),
                               quantile(cdf_, percentiles[2]), quantile(cdf_, percentiles[3])};
    std::array<std::string, 12> texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = formatC(format_.c_str(), values[i]);
    return texts;
}

// Leaves rangemin_ and rangemax_ untouched; they change only through setValues(). Without a
// handler the buttons do nothing.
void StatView::writeRange(double min, double max) {
    if (onRange)
        onRange(min, max);
}

// A mean of 2 and a sigma of 0.5 give the range -0.5 to 4.5.
void StatView::setRangeFiveSigma() {
    const Moments m = moments(cdf_);
    writeRange(m.mean - 5 * m.sigma, 5 * m.sigma + m.mean);
}

void StatView::setRangeThreeSigma() {
    const Moments m = moments(cdf_);
    writeRange(m.mean - 3 * m.sigma, 3 * m.sigma + m.mean);
}

// For range9973 the two probabilities enclose 0.9973 of the distribution, with equal tails cut off
// on either side.
void StatView::setRange(double lower, double upper) { writeRange(quantile(cdf_, lower), quantile(cdf_, upper)); }

void StatView::startDrag() {
    auto* drag = new QDrag(this);
    // The drag takes ownership of the mime data, hence the release().
    drag->setMimeData(pdfItemProvider(chartPanel_->size()).release());
    // Blocks until the drag ends. Only copying is offered, so a target is not asked to move the
    // temporary file away.
    drag->exec(Qt::CopyAction);
}

}  // namespace orbelle::app
