// The statistics overlay: the value distribution of the displayed map, drawn from
// its quantile samples alone, as a chart, three blocks of statistics and four
// buttons that set the colour range; the chart drags out as a one-page PDF.
#pragma once

#include "data/Map.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QMimeData;
class QPainter;
class QPushButton;

namespace orbelle::app {

class StatChart;

// The moment and L-moment statistics of a quantile array, in display order.
struct Moments {
    double mean = 0;
    double sigma = 0;
    double skewness = 0;
    double kurtosis = 0;  // plain ratio m4 / sigma^4: 3 for a normal distribution
    double median = 0;
    double lscale = 0;
    double lskewness = 0;
    double lkurtosis = 0;
};

// One chart sample. cdf and pdf are -1 when the sample is no point of the line or
// of the area; pdf is 0 where the area closes at the ends of the data; delta is the
// mass of a point mass at x, else 0.
struct Distribution {
    double x = 0;
    double cdf = -1;
    double pdf = -1;
    double delta = 0;
};

class StatView : public QWidget {
    Q_OBJECT
public:
    // The statistics of quantile samples q, non-decreasing, q[i] taken as the value
    // at probability i / (n - 1). A null `cdf` is an absent array. All of these are
    // pure: they read only their arguments and keep nothing.

    // Integrals over the quantile function by the extended open quadrature of order
    // 1/n^4 (the end samples weigh 0 but still enter, so an infinite end makes the
    // sums NaN). Fewer than 9 samples: all zeros. Divisions are not guarded.
    static Moments moments(const data::SamplesRef& cdf);
    // Linear interpolation of q at probability p (0 <= p <= 1); 0 with fewer than 2 samples.
    static double quantile(const data::SamplesRef& cdf, double p);
    // The chart samples, increasing x: a point mass per group of equal values and a
    // thinned run of line and area samples per run of distinct values, the density
    // scaled to its peak. Empty with fewer than 3 samples.
    static std::vector<Distribution> distribution(const data::SamplesRef& cdf);
    // The samples of one run of m >= 1 distinct increasing values, run[j] = q[start + j],
    // of an array of n samples: the first value, every stride-th inner value around
    // the middle one with its density, and (m >= 2) the last value.
    static std::vector<Distribution> sampleRun(const std::vector<double>& run, std::int64_t n,
                                               std::int64_t stride, std::int64_t start);
    // Every pdf above 0 divided by `peak`; all else kept.
    static std::vector<Distribution> normalizePdf(std::vector<Distribution> list, double peak);
    // x compressed into a margin of half the range width beside [rangemin, rangemax]
    // when it lies outside; unchanged inside, and unchanged for any x when the width
    // is not above 0. The infinities land on the outer edges of the margins.
    static double squash(double x, double rangemin, double rangemax);
    // Every sample's x squashed; the other fields kept.
    static std::vector<Distribution> squashDistribution(std::vector<Distribution> list, double rangemin,
                                                        double rangemax);

    // Writes a one-page PDF of width x height points to `url`, its page drawn by
    // `draw` (one painter unit is one point). Nothing is written when the file
    // cannot be made.
    static void writePDF(const std::function<void(QPainter&)>& draw, const std::filesystem::path& url,
                         double width, double height);

    // The probabilities of the "Percentiles" block and of the two percentile buttons.
    static constexpr std::array<double, 4> percentiles{0.022750132, 0.158655254, 0.841344746, 0.977249868};
    static constexpr std::array<double, 2> range9973{0.001349898, 0.998650102};
    static constexpr std::array<double, 2> range9999{0.00005, 0.99995};

    // `format`: the printf format of every value shown (one double); the window
    // passes "%+.8g".
    explicit StatView(std::string format, QWidget* parent = nullptr);
    ~StatView() override;

    // The bindings: the window's quantile samples and colour range. Redraws when any
    // of them differs from what is shown (samples by identity: they are replaced whole).
    void setValues(data::SamplesRef cdf, double rangemin, double rangemax);
    const data::SamplesRef& cdf() const { return cdf_; }
    double rangemin() const { return rangemin_; }
    double rangemax() const { return rangemax_; }
    const std::string& format() const { return format_; }

    // The range buttons' write: called with the new rangemin and rangemax; the
    // window turns it into its state writes (rangemin first).
    std::function<void(double min, double max)> onRange;

    // The four range buttons' actions, from the current samples.
    void setRangeFiveSigma();
    void setRangeThreeSigma();
    // The range between the quantiles at probabilities `lower` and `upper`.
    void setRange(double lower, double upper);

    // The twelve values shown, formatted with format() in the C locale: the
    // "Moments" block, the "L-Moments" block, then the "Percentiles" block.
    std::array<std::string, 12> valueTexts() const;

    // The drag item for a drag of the chart panel of `size` points: a fresh chart of
    // that size with 10 points of padding, written as a PDF to its own temporary
    // file (listed in temporaryFiles()), offered as that file's URL and as PDF data.
    // Empty when no file could be written.
    std::unique_ptr<QMimeData> pdfItemProvider(QSize size) const;

    // The parts, for placing and for tests.
    QWidget* chartPanel() const { return chartPanel_; }
    const StatChart& chart() const { return *chart_; }
    const std::array<QPushButton*, 4>& rangeButtons() const { return buttons_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    std::string format_;
    data::SamplesRef cdf_;
    double rangemin_ = 0;
    double rangemax_ = 0;

    QWidget* chartPanel_ = nullptr;
    std::unique_ptr<StatChart> chart_;
    std::array<QLabel*, 12> values_{};
    std::array<QPushButton*, 4> buttons_{};

    void refresh();
    void writeRange(double min, double max);
    void startDrag();
    friend class StatChartPanel;
};

}  // namespace orbelle::app
