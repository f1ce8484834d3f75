// The statistics overlay: its chart series and texts from quantile samples, the
// range buttons' writes, bad input that must leave it drawable, and the chart's PDF.
#include "app/controls/CFormat.h"
#include "app/files/FileServices.h"
#include "app/statistics/StatView.h"
#include "app/statistics/StatViewChart.h"
#include "tests/app/statistics/StatFixtures.h"

#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QFontMetrics>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineSeries>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>

namespace orbelle::app {
namespace {

using testing_stat::samples;
using testing_stat::uniform;

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::nan("");

bool shows(const StatView& view, const std::string& text) {
    for (const QLabel* label : view.findChildren<QLabel*>())
        if (label->text() == QString::fromStdString(text)) return true;
    return false;
}

TEST(StatView, RealSamplesBuildTheSeries) {
    const data::SamplesRef cdf = testing_stat::sampleMapCdf();
    ASSERT_TRUE(cdf);
    const double lo = StatView::quantile(cdf, 0.05);
    const double hi = StatView::quantile(cdf, 0.95);
    StatView view("%+.8g");
    view.resize(900, 600);
    view.setValues(cdf, lo, hi);

    const std::vector<Distribution> chart =
        StatView::squashDistribution(StatView::distribution(cdf), lo, hi);
    std::size_t line = 0, area = 0, masses = 0;
    for (const Distribution& d : chart) {
        line += d.cdf >= 0;
        area += d.pdf >= 0;
        masses += d.delta > 0;
    }
    const StatChart& c = view.chart();
    ASSERT_GT(line, 100u);
    EXPECT_EQ(static_cast<std::size_t>(c.cdfLine()->count()), line);
    EXPECT_EQ(static_cast<std::size_t>(c.pdfArea()->upperSeries()->count()), area);
    EXPECT_EQ(static_cast<std::size_t>(c.deltaBars()->upperSeries()->count()), 4 * masses);
    // The line rises from 0 to 1; the squashed ends lie in the margins beside the range.
    EXPECT_EQ(c.cdfLine()->at(0).y(), 0);
    EXPECT_EQ(c.cdfLine()->at(c.cdfLine()->count() - 1).y(), 1);
    EXPECT_LT(c.cdfLine()->at(0).x(), lo);
    EXPECT_GT(c.cdfLine()->at(0).x(), lo - (hi - lo) / 2);
    double peak = 0;
    for (const QPointF& p : c.pdfArea()->upperSeries()->points()) peak = std::fmax(peak, p.y());
    EXPECT_EQ(peak, 1);
    // The x domain is exactly the colour range; one y axis serves all three series.
    EXPECT_EQ(c.xAxis()->min(), lo);
    EXPECT_EQ(c.xAxis()->max(), hi);
    for (QAbstractSeries* series : c.chart()->series()) EXPECT_EQ(series->attachedAxes().size(), 2);

    const Moments m = StatView::moments(cdf);
    const auto texts = view.valueTexts();
    EXPECT_EQ(texts[0], formatC("%+.8g", m.mean));
    EXPECT_EQ(texts[7], formatC("%+.8g", m.lkurtosis));
    EXPECT_EQ(texts[11], formatC("%+.8g", StatView::quantile(cdf, 0.977249868)));
    for (const std::string& text : texts) EXPECT_TRUE(shows(view, text)) << text;
    EXPECT_FALSE(view.grab().isNull());
}

// Worked out from the closed forms of q[i] = i / 4096 and the printf rules.
TEST(StatView, UniformTexts) {
    StatView view("%+.8g");
    view.setValues(uniform(4097), 0, 1);
    const auto texts = view.valueTexts();
    EXPECT_EQ(texts[0], "+0.5");
    EXPECT_EQ(texts[1], "+0.28867513");
    EXPECT_EQ(texts[3], "+1.8");
    EXPECT_EQ(texts[4], "+0.5");
    EXPECT_EQ(texts[5], "+0.16666667");
    EXPECT_EQ(texts[8], "+0.022750132");
    EXPECT_EQ(texts[9], "+0.15865525");
    EXPECT_EQ(texts[10], "+0.84134475");
    EXPECT_EQ(texts[11], "+0.97724987");
}

TEST(StatView, RangeButtonsWriteTheirRange) {
    struct Case {
        const char* name;
        data::SamplesRef cdf;
        std::size_t button;
        double min, max;
    };
    const double s = std::sqrt(1.0 / 12);
    const data::SamplesRef u = uniform(4097);
    const data::SamplesRef two = samples({1, 3});
    const Case cases[] = {
        {"uniform 5 sigma", u, 0, 0.5 - 5 * s, 5 * s + 0.5},
        {"uniform 3 sigma", u, 1, 0.5 - 3 * s, 3 * s + 0.5},
        {"uniform 99.73%", u, 2, 0.001349898, 0.998650102},
        {"uniform 99.99%", u, 3, 0.00005, 0.99995},
        {"two samples 3 sigma", two, 1, 0, 0},
        {"two samples 99.73%", two, 2, 1 + 2 * 0.001349898, 1 + 2 * 0.998650102},
        {"no samples 99.99%", samples({}), 3, 0, 0},
        {"absent 5 sigma", nullptr, 0, 0, 0},
    };
    StatView view("%+.8g");
    std::vector<std::pair<double, double>> writes;
    view.onRange = [&](double min, double max) { writes.emplace_back(min, max); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writes.clear();
        view.setValues(c.cdf, -1, 2);
        view.rangeButtons()[c.button]->click();
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_NEAR(writes[0].first, c.min, 1e-12);
        EXPECT_NEAR(writes[0].second, c.max, 1e-12);
    }
    EXPECT_EQ(view.rangeButtons()[0]->text(), "Set range to μ±5σ");
    EXPECT_EQ(view.rangeButtons()[3]->text(), "Set range to 99.99%");
}

TEST(StatView, BadInputStaysDrawable) {
    struct Case {
        const char* name;
        data::SamplesRef cdf;
        double rangemin, rangemax;
        double lo, hi;              // the x domain shown
        int line, area, barPoints;  // points of the three series
        const char* mean;           // the first value shown
    };
    std::vector<double> infiniteEnds = *uniform(101);
    infiniteEnds.front() = -inf;
    infiniteEnds.back() = inf;
    const Case cases[] = {
        {"absent", nullptr, 0, 1, 0, 1, 0, 0, 0, "+0"},
        {"empty", samples({}), 0, 1, 0, 1, 0, 0, 0, "+0"},
        {"two samples", samples({1, 2}), 1, 2, 1, 2, 0, 0, 0, "+0"},
        // One red bar of height 1; the statistics are those of equal values.
        {"all equal, empty range", samples(std::vector<double>(4097, 7)), 7, 7, 3.5, 10.5, 0, 0, 4, "+7"},
        // The infinite ends stay off the chart; all statistics but the median are NaN.
        {"infinite ends", samples(infiniteEnds), -inf, inf, 0.18, 0.82, 5, 5, 0, nullptr},
        {"reversed range", uniform(101), 0.75, 0.25, 0.25, 0.75, 7, 7, 0, "+0.5"},
        {"NaN range", uniform(101), nan, nan, 0, 1, 7, 7, 0, "+0.5"},
        {"NaN statistics as range", samples(infiniteEnds), nan, nan, 0.18, 0.82, 5, 5, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatView view("%+.8g");
        view.resize(900, 600);
        view.setValues(c.cdf, c.rangemin, c.rangemax);
        const StatChart& chart = view.chart();
        EXPECT_DOUBLE_EQ(chart.xAxis()->min(), c.lo);
        EXPECT_DOUBLE_EQ(chart.xAxis()->max(), c.hi);
        EXPECT_EQ(chart.cdfLine()->count(), c.line);
        EXPECT_EQ(chart.pdfArea()->upperSeries()->count(), c.area);
        EXPECT_EQ(chart.deltaBars()->upperSeries()->count(), c.barPoints);
        const auto texts = view.valueTexts();
        if (c.mean)
            EXPECT_EQ(texts[0], c.mean);
        else
            EXPECT_TRUE(texts[0] == "+nan" || texts[0] == "-nan") << texts[0];
        EXPECT_FALSE(view.grab().isNull());
    }
}

// Bars are drawn at height 1 for the whole mass of equal samples.
TEST(StatView, EqualSamplesShowOneFullBar) {
    StatView view("%+.8g");
    view.setValues(samples(std::vector<double>(50, 2)), 1, 3);
    const QList<QPointF> bar = view.chart().deltaBars()->upperSeries()->points();
    ASSERT_EQ(bar.size(), 4);
    EXPECT_LT(bar[0].x(), 2);
    EXPECT_GT(bar[3].x(), 2);
    EXPECT_DOUBLE_EQ(bar[1].y(), 1);
    EXPECT_DOUBLE_EQ(bar[2].y(), 1);
}

// A chart as the window shows it (the overlay's chart view, laid out at the
// overlay's size) or as the PDF draws it (a fresh scene of the panel's size).
struct DrawnChart {
    QImage image;   // the chart's pixels, chart coordinates
    QChart* chart;  // valid while the owner below lives
    std::unique_ptr<StatView> view;
    std::unique_ptr<QGraphicsScene> scene;
};

DrawnChart drawn(bool window, const data::SamplesRef& cdf, double rangemin, double rangemax, int width = 500) {
    DrawnChart d;
    if (window) {
        d.view = std::make_unique<StatView>("%+.8g");
        d.view->resize(900, 600);
        // Shown first with the range of the data, then given the case's range, as a
        // range button does.
        const auto settle = [] {
            for (int i = 0; i < 5; ++i) {
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            }
        };
        d.view->setValues(cdf, cdf->front(), cdf->back());
        d.view->show();
        settle();
        d.view->setValues(cdf, rangemin, rangemax);
        settle();
        auto* chartView = d.view->chartPanel()->findChild<QChartView*>();
        d.chart = chartView->chart();
        EXPECT_EQ(chartView->mapFromScene(0, 0), QPoint(0, 0));
        d.image = chartView->grab().toImage().convertToFormat(QImage::Format_RGB32);
    } else {
        d.scene = chartScene(QSizeF(width, 320), cdf, rangemin, rangemax, QApplication::palette());
        for (QGraphicsItem* item : d.scene->items())
            if (auto* chart = dynamic_cast<QChart*>(item)) d.chart = chart;
        d.image = QImage(width, 320, QImage::Format_RGB32);
        d.image.fill(Qt::black);
        QPainter painter(&d.image);
        d.scene->render(&painter, QRectF(0, 0, width, 320), QRectF(0, 0, width, 320));
    }
    return d;
}

// Values outside the colour range are squashed into margins beside the axis; they
// are drawn there, past the axis' ends, in the window and in the PDF alike.
TEST(StatView, SquashedTailsAreDrawnBesideTheAxis) {
    struct Case {
        const char* name;
        bool window;
        double rangemin, rangemax;
        bool right;  // the tail looked at
    };
    const Case cases[] = {
        {"window, right margin", true, 0.2, 0.5, true},
        {"window, left margin", true, 0.5, 0.8, false},
        {"PDF, right margin", false, 0.2, 0.5, true},
        {"PDF, left margin", false, 0.5, 0.8, false},
    };
    const data::SamplesRef cdf = uniform(4097);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DrawnChart d = drawn(c.window, cdf, c.rangemin, c.rangemax);
        ASSERT_NE(d.chart, nullptr);
        QLineSeries* line = nullptr;
        for (QAbstractSeries* series : d.chart->series())
            if (series->name() == "CDF") line = static_cast<QLineSeries*>(series);
        ASSERT_NE(line, nullptr);
        const auto* axis = static_cast<QValueAxis*>(d.chart->axes(Qt::Horizontal).front());
        EXPECT_EQ(axis->min(), c.rangemin);
        EXPECT_EQ(axis->max(), c.rangemax);

        // A line sample halfway into the margin: uniform data reach 1 and 0, which
        // squash to about a third of the range past its ends.
        const double end = c.right ? c.rangemax : c.rangemin;
        const double outer = StatView::squash(c.right ? 1.0 : 0.0, c.rangemin, c.rangemax);
        QPointF sample;
        double best = INFINITY;
        for (const QPointF& p : line->points())
            if (std::fabs(p.x() - (end + outer) / 2) < best) {
                best = std::fabs(p.x() - (end + outer) / 2);
                sample = p;
            }
        const QPointF edge = d.chart->mapToPosition({end, 0}, line);
        const QPointF at = d.chart->mapToPosition(sample, line);
        EXPECT_GT(std::fabs(at.x() - edge.x()), 10);
        EXPECT_EQ(at.x() > edge.x(), c.right);
        if (!d.image.rect().contains(at.toPoint())) {
            ADD_FAILURE() << "drawn outside the chart at " << at.x() << ", " << at.y();
            continue;
        }
        // The line is blue at its right end and red at its left one.
        const QColor colour = d.image.pixelColor(at.toPoint());
        if (c.right)
            EXPECT_GT(colour.blue() - colour.red(), 80) << colour.name().toStdString();
        else
            EXPECT_GT(colour.red() - colour.blue(), 80) << colour.name().toStdString();
    }
}

// Every tick label of both axes is drawn whole inside the chart, none cut short, and
// both ends of the value axis are labelled, however wide the labels are.
TEST(StatView, AxisLabelsStayWholeInsideTheChart) {
    struct Case {
        const char* name;
        bool window;
        data::SamplesRef cdf;
        double rangemin, rangemax;
        int width;  // of the PDF's chart; the window's is some 840
    };
    const data::SamplesRef wide = samples({-1.6375e30, -1, 0, 1, 2, 3, 6.3201});
    const Case cases[] = {
        {"short ends", false, uniform(101), -0.6, 6.3201, 500},
        {"short ends, window", true, uniform(101), -0.6, 6.3201, 0},
        {"a sentinel minimum", false, wide, -1.6375e30, 6.3201, 500},
        {"a sentinel minimum, window", true, wide, -1.6375e30, 6.3201, 0},
        {"a sentinel minimum, narrow", false, wide, -1.6375e30, 6.3201, 320},
        {"margins beside the range", false, uniform(4097), 0.2, 0.5, 500},
        {"tiny values, narrow", false, uniform(101), -1.2345e-7, 3.4567e-7, 260},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DrawnChart d = drawn(c.window, c.cdf, c.rangemin, c.rangemax, c.width);
        ASSERT_NE(d.chart, nullptr);
        const QRectF bounds = d.chart->rect();
        const QRectF plot = d.chart->plotArea();
        std::vector<QString> below;  // the value axis' labels, left to right
        std::vector<double> at;
        for (QGraphicsItem* item : d.chart->childItems()) {
            for (QGraphicsItem* label : item->childItems()) {
                auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(label);
                if (!text || !text->isVisible() || text->toPlainText().isEmpty()) continue;
                const QRectF box = d.chart->mapRectFromItem(text, text->boundingRect());
                EXPECT_TRUE(bounds.contains(box)) << text->toPlainText().toStdString();
                EXPECT_FALSE(text->toPlainText().contains("...") || text->toPlainText().contains(QChar(0x2026)))
                    << text->toPlainText().toStdString();
                if (box.top() >= plot.bottom()) {
                    below.push_back(text->toPlainText());
                    at.push_back(box.center().x());
                }
            }
        }
        ASSERT_GE(below.size(), 2u);
        const auto first = std::min_element(at.begin(), at.end()) - at.begin();
        const auto last = std::max_element(at.begin(), at.end()) - at.begin();
        EXPECT_EQ(below[static_cast<std::size_t>(first)].toStdString(), formatC("%g", c.rangemin));
        // The last tick as the axis places it: exactly 6.3201 is lost beside -1.6375e30.
        const double steps = static_cast<double>(below.size() - 1);
        const double lastTick = c.rangemin + steps * (c.rangemax - c.rangemin) / steps;
        EXPECT_EQ(below[static_cast<std::size_t>(last)].toStdString(), formatC("%g", lastTick));
    }
}

// The label and value columns of each block stand a character apart.
TEST(StatView, LabelsAndValuesStandApart) {
    StatView view("%+.8g");
    view.resize(900, 600);
    view.setValues(testing_stat::sampleMapCdf(), 0, 1);
    view.show();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    const char* labels[12] = {"Mean μ:", "Stddev σ:",   "Skewness:",  "Kurtosis:", "Median:", "L-scale:",
                              "L-skewness:", "L-kurtosis:", "2.3%:", "15.9%:", "84.1%:", "97.7%:"};
    const auto texts = view.valueTexts();
    ASSERT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), 12u);
    const auto find = [&](const QString& text) -> QLabel* {
        for (QLabel* label : view.findChildren<QLabel*>())
            if (label->text() == text) return label;
        return nullptr;
    };
    for (std::size_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(labels[i]);
        QLabel* label = find(QString::fromUtf8(labels[i]));
        QLabel* value = find(QString::fromStdString(texts[i]));
        ASSERT_NE(label, nullptr);
        ASSERT_NE(value, nullptr);
        // The label's text ends at its right edge, the value's starts at its left one.
        const QFontMetrics metrics(label->font());
        const int labelEnd = label->geometry().left() + label->contentsRect().right();
        const int valueStart = value->geometry().left() + value->contentsRect().left();
        EXPECT_EQ(label->geometry().top(), value->geometry().top());
        EXPECT_GE(valueStart - labelEnd - 1, metrics.horizontalAdvance(QLatin1Char(' ')));
    }
}

std::string contents(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

TEST(StatView, PdfOfTheChart) {
    StatView view("%+.8g");
    view.resize(700, 500);
    view.setValues(uniform(4097), 0.2, 0.8);
    const std::size_t listed = temporaryFiles().size();
    const std::unique_ptr<QMimeData> item = view.pdfItemProvider(QSize(400, 300));
    ASSERT_EQ(item->urls().size(), 1);
    const std::string path = item->urls()[0].toLocalFile().toStdString();
    ASSERT_EQ(temporaryFiles().size(), listed + 1);
    EXPECT_EQ(temporaryFiles().back(), path);
    EXPECT_EQ(std::filesystem::path(path).extension(), ".pdf");
    const std::string pdf = contents(path);
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_EQ(item->data("application/pdf").toStdString(), pdf);
    // One page of (w + 20) x (h + 20) points.
    EXPECT_NE(pdf.find("/MediaBox [0 0 420.000000 320.000000]"), std::string::npos);
    std::size_t pages = 0;
    for (std::size_t at = pdf.find("/Type /Page\n"); at != std::string::npos; at = pdf.find("/Type /Page\n", at + 1))
        ++pages;
    EXPECT_EQ(pages, 1u);
    removeTemporaryFiles();
}

TEST(StatView, PdfFailuresGiveAnEmptyItem) {
    // A file that cannot be made: nothing is written, nothing happens.
    testsupport::TempDir dir;
    const std::filesystem::path missing = dir / "no-such-folder" / "chart.pdf";
    bool drawn = false;
    StatView::writePDF([&](QPainter&) { drawn = true; }, missing, 100, 100);
    EXPECT_FALSE(drawn);
    EXPECT_FALSE(std::filesystem::exists(missing));

    // No temporary location: an empty item, nothing listed.
    StatView view("%+.8g");
    view.setValues(uniform(101), 0, 1);
    const char* saved = std::getenv("TMPDIR");
    const std::string previous = saved ? saved : "";
    setenv("TMPDIR", "/nonexistent/orbelle-no-such-folder", 1);
    const std::size_t listed = temporaryFiles().size();
    const std::unique_ptr<QMimeData> item = view.pdfItemProvider(QSize(300, 200));
    if (saved)
        setenv("TMPDIR", previous.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_TRUE(item->formats().isEmpty());
    EXPECT_EQ(temporaryFiles().size(), listed);
}

}  // namespace
}  // namespace orbelle::app
