// Writing a file so that it is either replaced whole or left as it was: the export's
// write, through a temporary file beside the target that is renamed over it.
#pragma once

#include <QByteArray>
#include <QString>

#include <string>

namespace orbelle::app {

// What writeFileReplacing did: true when the file was replaced; otherwise the system's
// reason, as a sentence ("Permission denied.", "File too large.").
struct WriteResult {
    bool written = false;
    QString reason;
    explicit operator bool() const { return written; }
};

// Writes `bytes` to `path` through a temporary file beside it, renamed over the target
// only once everything is written: a failed write (no permission, a full disk) leaves any
// old file as it was and no partial file behind.
WriteResult writeFileReplacing(const std::string& path, const QByteArray& bytes);

}  // namespace orbelle::app
