// A C library locale whose decimal separator is a comma, for tests that must format
// in the C locale whatever the user's: de_DE when installed, else one compiled for
// the test (LC_NUMERIC of de_DE, nothing else) when localedef exists.
#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <fstream>

namespace orbelle::test {

inline bool switchToCommaLocale(const QTemporaryDir& dir) {
    if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
        return true;
    const QString source = dir.filePath("comma.def");
    {
        std::ofstream out(source.toStdString());
        out << "comment_char %\nescape_char /\n";
        for (const char* category : {"LC_CTYPE", "LC_COLLATE", "LC_MONETARY", "LC_TIME", "LC_MESSAGES"})
            out << category << "\ncopy \"POSIX\"\nEND " << category << "\n";
        out << "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3;3\nEND LC_NUMERIC\n";
    }
    QProcess localedef;
    localedef.start("localedef", {"-c", "-i", source, "-f", "UTF-8", dir.filePath("xx_XX.UTF-8")});
    if (!localedef.waitForFinished(30000))
        return false;
    setenv("LOCPATH", dir.path().toLocal8Bit().constData(), 1);
    return std::setlocale(LC_ALL, "xx_XX.UTF-8") != nullptr;
}

}  // namespace orbelle::test
