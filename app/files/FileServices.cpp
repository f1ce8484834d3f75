// Temporary locations are mkdtemp directories (private, 0700) under the system's
// temporary folder, remembered so that the quit can remove them; the panels are
// QFileDialogs limited to local files.
#include "app/files/FileServices.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <mutex>
#include <system_error>

namespace orbelle::app {

namespace {

constexpr std::array<std::string_view, 4> kHealpixExtensions{"fits", "fit", "fts", "fits.gz"};

// Directories made by temporaryURL; any thread may add to it.
struct MadeDirectories {
    std::mutex mutex;
    std::vector<std::filesystem::path> paths;
};

MadeDirectories& madeDirectories() {
    static MadeDirectories dirs;
    return dirs;
}

QStringList healpixNameFilter() {
    QStringList patterns;
    for (const auto extension : kHealpixExtensions)
        patterns << QStringLiteral("*.") + QString::fromLatin1(extension.data(), qsizetype(extension.size()));
    return {QStringLiteral("HEALPix FITS files (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")"),
            QStringLiteral("All files (*)")};
}

}  // namespace

std::string_view preferredExtension(FileType type) {
    switch (type) {
    case FileType::png: return "png";
    case FileType::pdf: return "pdf";
    }
    return "";
}

std::span<const std::string_view> healpixExtensions() { return kHealpixExtensions; }

bool hasHealpixExtension(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto extension : kHealpixExtensions) {
        // The stem must not be empty: ".fits" is a hidden file with no extension.
        if (name.size() > extension.size() + 1 && name.ends_with(extension) &&
            name[name.size() - extension.size() - 1] == '.')
            return true;
    }
    return false;
}

std::vector<std::filesystem::path>& temporaryFiles() {
    static std::vector<std::filesystem::path> files;
    return files;
}

std::optional<std::filesystem::path> temporaryURL(const std::string& name, FileType type) {
    // Qt gives an empty path when TMPDIR names no existing folder.
    const std::filesystem::path base = QFile::encodeName(QDir::tempPath()).toStdString();
    if (base.empty() || !base.is_absolute())
        return std::nullopt;
    std::string pattern = (base / "orbelle-XXXXXX").string();
    // mkdtemp makes the directory with mode 0700 and never reuses an existing one.
    if (!mkdtemp(pattern.data()))
        return std::nullopt;
    std::filesystem::path directory = pattern;
    {
        std::lock_guard lock(madeDirectories().mutex);
        madeDirectories().paths.push_back(directory);
    }
    return directory / (name + "." + std::string(preferredExtension(type)));
}

void removeTemporaryFiles() {
    std::error_code ignored;
    for (const auto& file : temporaryFiles())
        std::filesystem::remove(file, ignored);
    temporaryFiles().clear();
    std::vector<std::filesystem::path> directories;
    {
        std::lock_guard lock(madeDirectories().mutex);
        directories.swap(madeDirectories().paths);
    }
    // Our own private directories: nothing but what this program put there.
    for (const auto& directory : directories)
        std::filesystem::remove_all(directory, ignored);
}

namespace detail {

void configureOpenPanel(QFileDialog& panel) {
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setFileMode(QFileDialog::ExistingFile);  // one file, no directories
    panel.setNameFilters(healpixNameFilter());      // other files stay choosable
    panel.setSupportedSchemes({QStringLiteral("file")});
}

void configureSavePanel(QFileDialog& panel) {
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setNameFilters({QStringLiteral("PNG image (*.png)"), QStringLiteral("All files (*)")});
    panel.setDefaultSuffix(QStringLiteral("png"));  // a name typed without extension gets .png
    panel.setSupportedSchemes({QStringLiteral("file")});
    panel.setOption(QFileDialog::ReadOnly, false);  // folders can be created
}

std::optional<std::string> chosenLocalFile(const QFileDialog& panel) {
    const QList<QUrl> urls = panel.selectedUrls();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return std::nullopt;
    const QString path = urls.front().toLocalFile();
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

}  // namespace detail

std::optional<std::string> showOpenPanel(QWidget* parent) {
    QFileDialog panel(parent);
    detail::configureOpenPanel(panel);
    if (panel.exec() != QDialog::Accepted)
        return std::nullopt;
    return detail::chosenLocalFile(panel);
}

std::optional<std::string> showSavePanel(QWidget* parent) {
    if (qEnvironmentVariableIsSet("ORBELLE_SAVE_PANEL_ANSWER")) {
        const QString answer = qEnvironmentVariable("ORBELLE_SAVE_PANEL_ANSWER");
        if (answer.isEmpty())
            return std::nullopt;
        return QFile::encodeName(answer).toStdString();
    }
    QFileDialog panel(parent);
    detail::configureSavePanel(panel);
    if (panel.exec() != QDialog::Accepted)
        return std::nullopt;
    return detail::chosenLocalFile(panel);
}

}  // namespace orbelle::app
