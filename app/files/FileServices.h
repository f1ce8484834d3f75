// Process-wide file services of the window's file flows: the list of temporary
// files removed at quit, fresh temporary locations, the modal open and save panels,
// and the accepted HEALPix FITS file names.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QFileDialog;
class QWidget;

namespace orbelle::app {

// The file types a temporary location can be asked for.
enum class FileType { png, pdf };
// "png", "pdf".
std::string_view preferredExtension(FileType type);

// The file-name extensions of a HEALPix FITS file: "fits", "fit", "fts", "fits.gz".
std::span<const std::string_view> healpixExtensions();
// True when the last component of `path`, lower-cased, ends in "." plus one of the
// extensions above after a non-empty stem ("Map.FITS.GZ" yes, ".fits" and "a.gz" no).
bool hasHealpixExtension(const std::filesystem::path& path);

// Files written to temporary locations, in the order they were written; appended by
// whoever writes one. Main thread only.
std::vector<std::filesystem::path>& temporaryFiles();

// A fresh location `<new private directory>/<name>.<extension of type>`: every call
// makes its own directory (mode 0700) in the system's temporary folder, so two
// locations never collide. Nothing when the directory cannot be made. Any thread.
std::optional<std::filesystem::path> temporaryURL(const std::string& name, FileType type);

// Deletes every listed temporary file and every directory temporaryURL made, with
// their contents; files already gone and failures are passed over silently. Empties
// the list. Called when the application quits.
void removeTemporaryFiles();

// The modal open panel for one local HEALPix FITS file: the chosen file's path, or
// nothing when the user cancels. Main thread only.
std::optional<std::string> showOpenPanel(QWidget* parent = nullptr);
// The modal save panel for a PNG file: the chosen local path, or nothing. Main thread only.
// With ORBELLE_SAVE_PANEL_ANSWER set (end-to-end tests), no panel runs: a non-empty value
// is the chosen path, an empty one a cancel.
std::optional<std::string> showSavePanel(QWidget* parent = nullptr);

namespace detail {
// The panels' settings, apart from running them.
void configureOpenPanel(QFileDialog& panel);
void configureSavePanel(QFileDialog& panel);
// The local file a confirmed panel names, or nothing (none chosen, or not local).
std::optional<std::string> chosenLocalFile(const QFileDialog& panel);
}  // namespace detail

}  // namespace orbelle::app
