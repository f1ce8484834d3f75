// QSaveFile does the temporary file and the rename; what it leaves unsaid (a file-size
// limit, a full disk, a folder as the target) is told from errno or checked first.
#include "app/export/ReplacingWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace orbelle::app {

WriteResult writeFileReplacing(const std::string& path, const QByteArray& bytes) {
    const QString name = QFile::decodeName(QByteArray::fromStdString(path));
    const auto failed = [](const QString& reason) {
        QString sentence = reason.isEmpty() ? QStringLiteral("Unknown error") : reason;
        if (!sentence.endsWith(u'.'))
            sentence += u'.';
        return WriteResult{false, sentence};
    };
    // The system's reason where there is one: Qt leaves some failures without a text of
    // their own (a file-size limit, a full disk).
    const auto reasonOf = [](const QSaveFile& file, int code) {
        return code != 0 ? QString::fromLocal8Bit(std::strerror(code)) : file.errorString();
    };
    // QSaveFile would only say that it cannot write there.
    if (QFileInfo(name).isDir())
        return failed(QStringLiteral("It is a folder"));
    QSaveFile file(name);
    // Never write into the target itself, not even where no temporary file can be made.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        const QString reason = reasonOf(file, errno);
        file.cancelWriting();
        file.commit();  // discards the temporary file
        return failed(reason);
    }
    // Flushes, then renames over the target; a failure leaves it alone.
    errno = 0;
    if (!file.commit())
        return failed(reasonOf(file, errno));
    return WriteResult{true, QString()};
}

}  // namespace orbelle::app
