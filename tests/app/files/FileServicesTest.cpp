// Temporary locations and their removal, the accepted HEALPix file names, the
// panels' settings, and the PNG encoding of a texture (row order, size, sRGB tag).
#include "app/files/FileServices.h"

#include <QFileDialog>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace orbelle::app {
namespace {

namespace fs = std::filesystem;

TEST(TemporaryURL, EveryCallMakesItsOwnPrivateDirectory) {
    // Two calls with the same name must both keep it unchanged, so the directory alone has to tell
    // them apart.
    const auto a = temporaryURL("same", FileType::png);
    const auto b = temporaryURL("same", FileType::png);
    const auto c = temporaryURL("chart", FileType::pdf);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->filename(), "same.png");
    EXPECT_EQ(b->filename(), "same.png");
    EXPECT_EQ(c->filename(), "chart.pdf");
    EXPECT_NE(a->parent_path(), b->parent_path());
    for (const auto& location : {*a, *b, *c}) {
        SCOPED_TRACE(location.string());
        // The call makes the directory but not the file: the location is free for the caller to
        // write.
        EXPECT_TRUE(fs::is_directory(location.parent_path()));
        EXPECT_TRUE(fs::is_empty(location.parent_path()));
        EXPECT_FALSE(fs::exists(location));
        struct stat info {};
        ASSERT_EQ(stat(location.parent_path().c_str(), &info), 0);
        // The mask drops the file type bits of st_mode; 0700 leaves access to the owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    removeTemporaryFiles();
}

TEST(TemporaryURL, NothingWhenNoDirectoryCanBeMade) {
    const char* saved = std::getenv("TMPDIR");
    // The value is copied because setenv may invalidate the pointer getenv returned. Afterwards
    // saved is only tested for null, which tells an unset variable from an empty one.
    const std::string previous = saved ? saved : "";
    setenv("TMPDIR", "/nonexistent/orbelle-no-such-folder", 1);
    const auto location = temporaryURL("x", FileType::png);
    // The variable is restored before the result is checked, so later tests in this process find
    // the old value whatever the outcome.
    if (saved)
        setenv("TMPDIR", previous.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_FALSE(location);
}

TEST(TemporaryFiles, RemovalDeletesFilesAndDirectoriesEvenWhenOneIsGone) {
    std::vector<fs::path> written;
    for (const char* name : {"one", "two", "three"}) {
        const auto location = temporaryURL(name, FileType::png);
        ASSERT_TRUE(location);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the removal.
        std::ofstream(*location) << "png";
        // The test lists the file itself; temporaryFiles() gives access to the shared list that
        // removeTemporaryFiles() empties.
        temporaryFiles().push_back(*location);
        written.push_back(*location);
    }
    // This location is never put in the list, yet its directory must go as well.
    const auto unused = temporaryURL("never-written", FileType::pdf);
    ASSERT_TRUE(unused);
    // The missing file is the middle one, so the removal must carry on past it to reach the third.
    fs::remove(written[1]);  // already gone before the quit

    removeTemporaryFiles();
    for (const auto& file : written) {
        EXPECT_FALSE(fs::exists(file)) << file;
        EXPECT_FALSE(fs::exists(file.parent_path())) << file.parent_path();
    }
    EXPECT_FALSE(fs::exists(unused->parent_path()));
    EXPECT_TRUE(temporaryFiles().empty());
    removeTemporaryFiles();  // a second pass finds nothing and is harmless
}

TEST(HealpixExtensions, NamesAreComparedLowerCasedWithTheCompoundSuffix) {
    struct Case {
        const char* name;
        bool accepted;
    };
    // A final .gz counts only after .fits, which is why map.gz and map.tar.gz fail. The dot in the
    // directory b.c plays no part, and .fits is refused because nothing stands before the suffix.
    const Case cases[] = {
        {"map.fits", true},        {"map.fit", true},       {"map.fts", true},
        {"map.fits.gz", true},     {"MAP.FITS", true},      {"Planck.Fits.Gz", true},
        {"/a/b.c/map.FTS", true},  {"map.gz", false},       {"map.txt", false},
        {"map.fits.txt", false},   {".fits", false},        {"fits", false},
        {"map.tar.gz", false},     {"mapfits", false},      {"map.fitsx", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hasHealpixExtension(c.name), c.accepted);
    }
}

TEST(Panels, OpenPanelChoosesOneLocalFileAndNoDirectory) {
    QFileDialog panel;
    detail::configureOpenPanel(panel);
    EXPECT_EQ(panel.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(panel.fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(panel.supportedSchemes(), QStringList{"file"});
    const QStringList filters = panel.nameFilters();
    // The size is asserted first because both entries are indexed below.
    ASSERT_EQ(filters.size(), 2);
    for (const char* pattern : {"*.fits", "*.fit", "*.fts", "*.fits.gz"})
        EXPECT_TRUE(filters[0].contains(pattern)) << pattern;
    EXPECT_TRUE(filters[1].contains("(*)"));  // other files stay choosable
}

TEST(Panels, SavePanelProposesPngAndAllowsNewFolders) {
    QFileDialog panel;
    detail::configureSavePanel(panel);
    EXPECT_EQ(panel.acceptMode(), QFileDialog::AcceptSave);
    // Qt appends the default suffix to a name typed without one, so "chart" becomes "chart.png".
    EXPECT_EQ(panel.defaultSuffix(), "png");
    // QFileDialog's ReadOnly option would disable creating folders in the panel.
    EXPECT_FALSE(panel.testOption(QFileDialog::ReadOnly));
    EXPECT_EQ(panel.supportedSchemes(), QStringList{"file"});
    // front() on an empty list is undefined, so this check must end the test.
    ASSERT_FALSE(panel.nameFilters().isEmpty());
    EXPECT_TRUE(panel.nameFilters().front().contains("*.png"));
}

}  // namespace
}  // namespace orbelle::app
