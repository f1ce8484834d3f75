// Getting files into a window: the initial selection by the stored data source,
// several files, rejected files, the analysis costs and progress, drops and
// command-line paths with mixed items, the open request of a window that is not
// key, and windows that close while their files load or their maps are analysed.
#include "app/window/ContentView.h"
#include "app/controls/WindowMessage.h"

#include "platform/MemoryCheck.h"
#include "platform/WorkQueue.h"
#include "render/DataTransformer.h"
#include "tests/support/EventLoop.h"
#include "tests/app/support/SettingsFixture.h"
#include "tests/support/FitsFixture.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <utility>

namespace orbelle::app {
namespace {

using test::runEventsUntil;
using testsupport::FitsFixture;
using testsupport::FixtureColumn;
using testsupport::TempDir;

namespace fs = std::filesystem;

std::vector<double> ramp(std::int64_t n, double start) {
    std::vector<double> values(static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = start + double(k);
    return values;
}

fs::path writeMap(const fs::path& path, const std::vector<std::string>& columns, std::int64_t nside = 1) {
    FitsFixture fixture;
    fixture.nside = nside;
    double start = 1;
    for (const auto& name : columns) {
        FixtureColumn column;
        column.name = name;
        column.values = ramp(testsupport::npixOf(nside), start);
        start += 100;
        fixture.columns.push_back(column);
    }
    return fixture.write(path);
}

// Waits until every load submitted so far has been applied to its window.
void drainLoads() {
    std::atomic<bool> done{false};
    platform::serialQueue().async([&] { platform::runOnMain([&] { done = true; }); });
    ASSERT_TRUE(runEventsUntil([&] { return done.load(); }));
}

class Loading : public test::FreshSettings {
protected:
    void SetUp() override {
        FreshSettings::SetUp();
        view_ = std::make_unique<ContentView>(askToOpen_, askToSave_);
        QObject::connect(view_.get(), &ContentView::updated, [this] {
            const WindowState& s = view_->state();
            snapshots_.push_back({s.loading, s.scheduled, s.completed});
        });
    }
    void TearDown() override {
        view_.reset();
        FreshSettings::TearDown();
    }

    ContentView& view() { return *view_; }
    const WindowState& state() { return view_->state(); }

    void open(const fs::path& path) {
        view().openFile(path.string());
        drainLoads();
        view().flushUpdates();
    }
    // Waits for every analysis of the window to be applied and the counters reset.
    void waitForAnalyses(std::size_t maps) {
        ASSERT_TRUE(runEventsUntil([&] {
            view().flushUpdates();
            return state().ranked.size() == maps && state().scheduled == 0 && state().completed == 0;
        }));
    }

    struct Snapshot {
        bool loading;
        std::int64_t scheduled, completed;
    };
    std::vector<Snapshot> snapshots_;
    std::shared_ptr<SharedFlag> askToOpen_ = std::make_shared<SharedFlag>();
    std::shared_ptr<SharedFlag> askToSave_ = std::make_shared<SharedFlag>();
    std::unique_ptr<ContentView> view_;
    TempDir dir_;
};

TEST(AnalysisCost, IsNpixTimesLnOfNpixPlusOneTruncated) {
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {1, 30},            // 12 ln 13 = 30.78
        {2, 186},           // 48 ln 49 = 186.81
        {1024, 205703562},  // 12582912 ln 12582913
        {8192, 16514202950},  // 805306368 ln 805306369
    };
    for (const auto& [nside, cost] : cases)
        EXPECT_EQ(ContentView::analysisCost(nside), cost) << nside;
}

TEST_F(Loading, TheColumnOfTheStoredDataSourceIsSelectedAndEveryMapAnalysed) {
    store().setString("dataSource", std::string(data::title(data::DataSource::q)));
    open(writeMap(dir_ / "three.fits", {"TEMPERATURE", "Q_STOKES", "U_STOKES"}));

    ASSERT_EQ(state().file.size(), 1u);
    ASSERT_EQ(state().loaded.size(), 3u);
    EXPECT_EQ(state().selected, state().loaded[1].id);
    EXPECT_FALSE(state().loading);

    waitForAnalyses(3);
    for (const auto& entry : state().loaded) {
        ASSERT_TRUE(state().ranked.count(entry.id));
        EXPECT_TRUE(entry.map->cdf());
        EXPECT_EQ(entry.map->idx(), nullptr);  // the index is given back after the analysis
        EXPECT_NE(state().ranked.at(entry.id)->id(), entry.id);
    }
    // Three equal costs of 30 were scheduled before any was completed; completed
    // only grew, by 30 at a time, and both went back to 0 at the end.
    bool sawScheduled = false;
    std::int64_t last = 0;
    for (const auto& s : snapshots_) {
        if (s.scheduled == 90) {
            sawScheduled = true;
            EXPECT_GE(s.completed, last);
            EXPECT_EQ(s.completed % 30, 0);
            last = s.completed;
        }
        EXPECT_LE(s.completed, s.scheduled);
    }
    EXPECT_TRUE(sawScheduled);
    EXPECT_EQ(snapshots_.back().scheduled, 0);
}

TEST_F(Loading, WithNoStoredSourceTheFirstTemperatureMapIsSelected) {
    open(writeMap(dir_ / "a.fits", {"Q_STOKES", "TEMPERATURE", "I_STOKES"}));
    ASSERT_EQ(state().loaded.size(), 3u);
    EXPECT_EQ(state().selected, state().loaded[1].id);
    waitForAnalyses(3);
}

TEST_F(Loading, ASecondFileWithoutTheStoredSourceKeepsTheSelection) {
    open(writeMap(dir_ / "first.fits", {"I_STOKES"}));
    const auto first = state().selected;
    ASSERT_TRUE(first);
    open(writeMap(dir_ / "second.fits", {"Q_STOKES", "U_STOKES"}, 2));
    ASSERT_EQ(state().file.size(), 2u);
    ASSERT_EQ(state().loaded.size(), 3u);
    EXPECT_EQ(state().loaded[0].id, *first);
    EXPECT_EQ(state().loaded[1].file, "second.fits");
    EXPECT_EQ(state().selected, first);
    waitForAnalyses(3);  // the second file's maps are analysed all the same

    // The same file opened again is listed again, with new identities.
    open(dir_ / "first.fits");
    ASSERT_EQ(state().loaded.size(), 4u);
    EXPECT_NE(state().loaded[3].id, state().loaded[0].id);
    EXPECT_EQ(state().selected, state().loaded[3].id);
    waitForAnalyses(4);
}

// The messages over the window, oldest first, as "text | informative text".
std::vector<std::string> messages(QWidget& window) {
    std::vector<std::string> all;
    for (QMessageBox* box : window.findChildren<QMessageBox*>(windowMessageName))
        all.push_back((box->text() + " | " + box->informativeText()).toStdString());
    return all;
}

// A file the reader refuses changes nothing in the window and is told over it, in the
// reader's words; its standard-output lines stay.
TEST_F(Loading, ARejectedFileChangesNothingAndIsToldWhy) {
    struct ResetCap {
        ~ResetCap() { platform::setMemoryCap(std::nullopt); }
    } reset;
    open(writeMap(dir_ / "good.fits", {"I_STOKES"}));
    waitForAnalyses(1);
    const auto selected = state().selected;

    const auto fixture = [&](const char* name, auto&& change) {
        FitsFixture f;
        f.columns = {FixtureColumn{}};
        change(f);
        return f.write(dir_ / name);
    };
    const std::string notHealpix = "It is not a full-sky HEALPix table.";
    struct Case {
        fs::path file;
        std::string reason;
        std::optional<std::uint64_t> memoryCap = std::nullopt;
    };
    std::ofstream(dir_ / "bad.fits") << "not a FITS file";
    const Case cases[] = {
        {dir_ / "bad.fits", "It is not a FITS file."},
        {dir_ / "missing.fits", "It is not a local file, or it does not exist."},
        {fixture("primary.fits", [](FitsFixture& f) { f.primaryOnly = true; }), notHealpix},
        {fixture("partial.fits", [](FitsFixture& f) { f.keywords = {{"OBJECT", std::string("PARTIAL")}}; }),
         notHealpix},
        {fixture("nside3.fits", [](FitsFixture& f) { f.keywords = {{"NSIDE", std::int64_t(3)}}; }), notHealpix},
        {fixture("explicit.fits",
                 [](FitsFixture& f) {
                     f.keywords = {{"INDXSCHM", std::string("EXPLICIT")}, {"OBJECT", std::string("PARTIAL")}};
                     FixtureColumn pixel;
                     pixel.name = "PIXEL";
                     pixel.tform = "J";
                     f.columns = {pixel, FixtureColumn{}};
                 }),
         "It is a partial-sky map, which is not supported."},
        {fixture("integers.fits", [](FitsFixture& f) { f.columns.front().tform = "J"; }),
         "Its columns have types that are not supported: only E (float) and D (double) columns are read."},
        {fixture("huge.fits", [](FitsFixture& f) { f.keywords = {{"NSIDE", std::int64_t(16384)}}; }),
         "Its NSIDE of 16384 is larger than 8192, the largest that can be read."},
        {fixture("short.fits", [](FitsFixture& f) { f.nside = 2; f.rows = 1; }),
         "Its table holds less data than its header says, or cannot be read."},
        {writeMap(dir_ / "sixteen.fits", {"I_STOKES"}, 16), "There is not enough free memory for it.", 8 * 1024},
    };
    testing::internal::CaptureStdout();
    std::vector<std::string> told;
    for (const Case& c : cases) {
        platform::setMemoryCap(c.memoryCap);
        open(c.file);
        EXPECT_TRUE(runEventsUntil([&] { return messages(view()).size() > told.size(); })) << c.file;
        told.push_back("The file “" + c.file.string() + "” could not be opened. | " + c.reason);
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Partial sky map is not supported yet..."), std::string::npos);
    EXPECT_NE(printed.find("Full sky map, nside = 16384, nmaps = 1"), std::string::npos);

    EXPECT_EQ(messages(view()), told);
    for (QMessageBox* box : view().findChildren<QMessageBox*>(windowMessageName))
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(state().file.size(), 1u);
    EXPECT_EQ(state().loaded.size(), 1u);
    EXPECT_EQ(state().selected, selected);
    EXPECT_EQ(state().scheduled, 0);
    EXPECT_EQ(state().completed, 0);
    EXPECT_FALSE(state().loading);
}

TEST_F(Loading, MemoryTheSystemCannotGiveFailsTheAllocationAndNotTheWindow) {
    struct ResetCap {
        ~ResetCap() { platform::setMemoryCap(std::nullopt); }
    } reset;
    // nside 16: 3072 pixels, a 12 KiB column of floats; its analysis takes three times that.
    const fs::path path = writeMap(dir_ / "sixteen.fits", {"I_STOKES"}, 16);

    platform::setMemoryCap(8 * 1024);  // not even the column: rejected like an unreadable file
    open(path);
    EXPECT_TRUE(state().file.empty());
    EXPECT_FALSE(state().loading);
    EXPECT_EQ(state().scheduled, 0);

    platform::setMemoryCap(16 * 1024);  // the column, not the analysis (two run arrays of 24 KiB)
    open(path);
    ASSERT_EQ(state().loaded.size(), 1u);
    const data::MapData entry = state().loaded[0];
    EXPECT_EQ(state().map, std::static_pointer_cast<data::Map>(entry.map));  // shown all the same
    waitForAnalyses(0);  // the progress ends
    EXPECT_EQ(entry.map->cdf(), nullptr);
    EXPECT_EQ(entry.map->idx(), nullptr);
    EXPECT_TRUE(state().ranked.empty());

    // Memory back: the next file is read and analysed as ever.
    platform::setMemoryCap(std::nullopt);
    open(path);
    waitForAnalyses(1);
    EXPECT_TRUE(state().loaded[1].map->cdf());
}

TEST_F(Loading, WithoutRoomForItsRankedMapAMapGetsItsSamplesAndIsRankedWhenShown) {
    struct ResetCap {
        ~ResetCap() { platform::setMemoryCap(std::nullopt); }
    } reset;
    // nside 16: a 12 KiB column; the analysis holds 48 KiB of runs, 60 KiB with the ranked map.
    const fs::path first = writeMap(dir_ / "first.fits", {"I_STOKES"}, 16);
    const fs::path second = writeMap(dir_ / "second.fits", {"I_STOKES"}, 16);
    open(first);
    waitForAnalyses(1);
    const data::MapData ranked = state().loaded[0];

    platform::setMemoryCap(54 * 1024);
    open(second);
    ASSERT_TRUE(runEventsUntil([&] {
        view().flushUpdates();
        return state().scheduled == 0 && state().completed == 0;
    }));
    const data::MapData sampled = state().loaded[1];
    EXPECT_TRUE(sampled.map->cdf());  // the statistics are there
    EXPECT_FALSE(state().ranked.contains(sampled.id));

    // Shown equalized while memory is still short: the other map's ranked map is given
    // up, and the refusal is named once on standard error.
    testing::internal::CaptureStderr();
    view().write().selected = sampled.id;
    view().write().transform = data::DataTransform::equalize;
    view().flushUpdates();
    ASSERT_TRUE(runEventsUntil([&] { return view().rankingMaps().empty(); }));
    view().write().transform = data::DataTransform::none;
    view().flushUpdates();
    view().write().transform = data::DataTransform::equalize;
    view().flushUpdates();
    ASSERT_TRUE(runEventsUntil([&] { return view().rankingMaps().empty(); }));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(state().ranked.contains(ranked.id));
    EXPECT_EQ(said, "Orbelle: the map of nside 16 has no ranked map: not enough memory for its ranked map of "
                    "61440 bytes\n");

    // With memory back, showing it ranks it and shows the ranked map.
    platform::setMemoryCap(std::nullopt);
    view().write().transform = data::DataTransform::none;
    view().flushUpdates();
    view().write().transform = data::DataTransform::equalize;
    view().flushUpdates();
    ASSERT_TRUE(runEventsUntil([&] {
        view().flushUpdates();
        return state().ranked.contains(sampled.id);
    }));
    EXPECT_EQ(state().map, std::static_pointer_cast<data::Map>(state().ranked.at(sampled.id)));
    EXPECT_EQ(state().map->min(), 0.0);
    EXPECT_EQ(state().map->max(), 1.0);
}

TEST_F(Loading, ARankedTransformIsRedoneWhenTheAnalysisArrives) {
    view().write().transform = data::DataTransform::equalize;
    view().flushUpdates();
    open(writeMap(dir_ / "eq.fits", {"I_STOKES"}));
    waitForAnalyses(1);
    const auto id = *state().selected;
    ASSERT_TRUE(state().ranked.count(id));
    // Only the redone transform can show the ranked map: it did not exist when
    // the map was selected.
    EXPECT_EQ(state().map, std::static_pointer_cast<data::Map>(state().ranked.at(id)));
}

TEST_F(Loading, TheSamplesOfTheSelectedMapAreInTheTransformsUnits) {
    view().write().transform = data::DataTransform::log;
    view().write().mu = 0.5;
    view().flushUpdates();
    open(writeMap(dir_ / "log.fits", {"I_STOKES"}));
    waitForAnalyses(1);
    const auto& source = state().loaded[0].map;
    ASSERT_TRUE(source->cdf());
    ASSERT_TRUE(state().cdf);
    ASSERT_EQ(state().cdf->size(), source->cdf()->size());
    for (std::size_t k = 0; k < state().cdf->size(); ++k)
        EXPECT_EQ((*state().cdf)[k], render::transformValue(data::DataTransform::log, (*source->cdf())[k],
                                                            state().mu, state().sigma))
            << k;
}

QMimeData* urls(const QList<QUrl>& list) {
    auto* mime = new QMimeData;
    mime->setUrls(list);
    return mime;
}

TEST_F(Loading, ADropLoadsOnlyItsReadableLocalHealpixFilesInOrder) {
    fs::create_directory(dir_ / "folder.fits");
    std::ofstream(dir_ / "notes.txt") << "text";
    writeMap(dir_ / "table.txt", {"I_STOKES"});  // a good table under another name
    std::ofstream(dir_ / "locked.fits") << "garbage";
    chmod((dir_ / "locked.fits").c_str(), 0);
    writeMap(dir_ / "one.fits", {"I_STOKES"});
    writeMap(dir_ / "TWO.FITS", {"Q_STOKES"});
    const auto local = [&](const char* name) { return QUrl::fromLocalFile(QString::fromStdString((dir_ / name).string())); };

    std::unique_ptr<QMimeData> drop(urls({local("folder.fits"), local("notes.txt"), local("table.txt"),
                                          QUrl("https://example.org/remote.fits"), local("locked.fits"),
                                          local("one.fits"), local("TWO.FITS")}));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(view().dropFiles(*drop));
    drainLoads();
    testing::internal::GetCapturedStdout();
    view().flushUpdates();

    ASSERT_EQ(state().file.size(), 2u);
    EXPECT_EQ(state().file[0].name, "one.fits");
    EXPECT_EQ(state().file[1].name, "TWO.FITS");
    waitForAnalyses(2);

    std::unique_ptr<QMimeData> nothing(urls({local("notes.txt"), QUrl("ftp://example.org/x.fits")}));
    EXPECT_FALSE(view().dropFiles(*nothing));
    QMimeData text;
    text.setText("one.fits");
    EXPECT_FALSE(view().dropFiles(text));
    drainLoads();
    EXPECT_EQ(state().file.size(), 2u);
}

TEST_F(Loading, CommandLineArgumentsArePathsUnlessFileUrlsAndUnopenedOnesAreReported) {
    const auto url = [&](const char* name) {
        return QUrl::fromLocalFile(QString::fromStdString((dir_ / name).string())).toString(QUrl::FullyEncoded);
    };
    for (const char* name : {"relative.fits", "obs2024-01-01T12:00.fits", "run:2.fits", "with space.fits",
                             "url.fts", "url with%.fits"})
        writeMap(dir_ / name, {"I_STOKES"});
    std::ofstream(dir_ / "readme.txt") << "text";
    fs::create_directory(dir_ / "folder.fits");
    fs::create_directory(dir_ / "http:");
    writeMap(dir_ / "http:" / "x.fits", {"I_STOKES"});  // a path like a URL: "http:/x.fits"

    struct Case {
        QString argument;
        const char* opens;    // the file name it loads, or null
        const char* problem;  // the reason on standard error, or null
    };
    const Case cases[] = {
        {"relative.fits", "relative.fits", nullptr},
        {"obs2024-01-01T12:00.fits", "obs2024-01-01T12:00.fits", nullptr},
        {"run:2.fits", "run:2.fits", nullptr},
        {"with space.fits", "with space.fits", nullptr},
        {"./http:/x.fits", "x.fits", nullptr},
        {url("url.fts"), "url.fts", nullptr},
        {url("url with%.fits"), "url with%.fits", nullptr},  // percent-encoded
        {"missing.fits", nullptr, "no such file"},
        {"http://example.org/x.fits", nullptr, "no such file"},
        {url("gone.fits"), nullptr, "no such file"},
        {"folder.fits", nullptr, "not a file"},
        {"readme.txt", nullptr, "not a HEALPix FITS file name"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    if (geteuid() != 0) {  // root reads any file
        std::ofstream(dir_ / "locked.fits") << "garbage";
        chmod((dir_ / "locked.fits").c_str(), 0);
        all.push_back({"locked.fits", nullptr, "not readable"});
    }
    QStringList arguments;
    std::vector<std::string> opened, reported;
    for (const Case& c : all) {
        arguments << c.argument;
        if (c.opens)
            opened.push_back(c.opens);
        if (c.problem)
            reported.push_back("orbelle: " + c.argument.toStdString() + ": " + c.problem);
    }

    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir_.path().string())));
    testing::internal::CaptureStderr();
    view().openPaths(arguments);
    const std::string errors = testing::internal::GetCapturedStderr();
    QDir::setCurrent(previous);
    drainLoads();
    view().flushUpdates();

    std::vector<std::string> loaded;
    for (const data::HpxFile& file : state().file)
        loaded.push_back(file.name);
    EXPECT_EQ(loaded, opened);  // in the order named
    std::vector<std::string> lines;
    for (const QString& line : QString::fromStdString(errors).split('\n', Qt::SkipEmptyParts))
        lines.push_back(line.toStdString());
    EXPECT_EQ(lines, reported);
    // Each refused argument is told over the window as well.
    std::vector<std::string> told = messages(view());
    ASSERT_EQ(told.size(), reported.size());
    EXPECT_EQ(told.front(),
              "The file “" + (dir_ / "missing.fits").string() + "” could not be opened. | There is no such file.");
    // Not a file URL: a path, relative to the working directory.
    EXPECT_EQ(told[1], "The file “" + (dir_ / "http:/example.org/x.fits").string() +
                           "” could not be opened. | There is no such file.");
    EXPECT_EQ(told[4], "The file “" + (dir_ / "readme.txt").string() +
                           "” could not be opened. | Its name does not end in .fits, .fit, .fts or .fits.gz.");
    waitForAnalyses(opened.size());
}

TEST_F(Loading, AnOpenRequestInAWindowThatIsNotKeyDoesNothing) {
    askToOpen_->set(true);
    view().flushUpdates();
    QCoreApplication::processEvents();
    EXPECT_TRUE(askToOpen_->value());  // not lowered: this window did not act
    drainLoads();
    EXPECT_TRUE(state().file.empty());
    EXPECT_FALSE(state().loading);
}

TEST_F(Loading, TheKeyWindowTakesTheOpenRequestAndACancelledPanelChangesNothing) {
    view().show();
    view().activateWindow();
    QApplication::setActiveWindow(&view());
    if (!runEventsUntil([&] { view().flushUpdates(); return view().isKeyWindow(); }, std::chrono::seconds(5)))
        GTEST_SKIP() << "the platform makes no window key";
    snapshots_.clear();
    bool panelShown = false;
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            panelShown = true;
            panel->reject();
        }
    });
    cancel.start(10);
    askToOpen_->set(true);
    ASSERT_TRUE(runEventsUntil([&] { return panelShown; }));
    cancel.stop();
    view().flushUpdates();
    EXPECT_FALSE(askToOpen_->value());  // lowered by the window that acted
    drainLoads();
    view().flushUpdates();
    EXPECT_TRUE(state().file.empty());
    for (const auto& s : snapshots_)
        EXPECT_FALSE(s.loading);  // a cancelled panel never raises the loading sheet
}

TEST_F(Loading, ClosingWindowsWhileTheirFilesLoadOrTheirMapsAreAnalysed) {
    // A larger map so that the analyses are still running when the window goes.
    const fs::path big = writeMap(dir_ / "big.fits", {"I_STOKES", "Q_STOKES", "U_STOKES"}, 256);
    auto closing = std::make_unique<ContentView>(askToOpen_, askToSave_);
    closing->openFile(big.string());
    closing.reset();  // closed while the load is queued or running

    auto analysing = std::make_unique<ContentView>(askToOpen_, askToSave_);
    analysing->openFile(big.string());
    drainLoads();
    ASSERT_EQ(analysing->state().file.size(), 1u);
    const data::CpuMapRef map = analysing->state().loaded[0].map;
    analysing.reset();  // closed while its maps are analysed

    // The surviving window sees none of the others' results.
    open(writeMap(dir_ / "small.fits", {"I_STOKES"}));
    waitForAnalyses(1);
    EXPECT_EQ(state().file.size(), 1u);
    // Let the orphaned analyses finish and hand over (to nobody).
    ASSERT_TRUE(runEventsUntil([&] { return map->cdf() != nullptr || map.use_count() == 1; }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(state().file.size(), 1u);
    EXPECT_EQ(state().ranked.size(), 1u);
}

}  // namespace
}  // namespace orbelle::app
