// A C library locale whose decimal separator is a comma, for tests that must format
// in the C locale whatever the user's: de_DE when installed, else one compiled for
// the test (LC_NUMERIC of de_DE, nothing else) when localedef exists.
#pragma once

#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <string>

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

// For the length of a test: the comma locale in the C library (when one can be had)
// and German as Qt's default locale; everything back as it was afterwards.
class CommaLocaleScope {
public:
    CommaLocaleScope() : previous_(std::setlocale(LC_ALL, nullptr)) {
        comma_ = dir_.isValid() && switchToCommaLocale(dir_);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~CommaLocaleScope() {
        std::setlocale(LC_ALL, previous_.c_str());
        unsetenv("LOCPATH");
        QLocale::setDefault(previousQt_);
    }
    CommaLocaleScope(const CommaLocaleScope&) = delete;
    CommaLocaleScope& operator=(const CommaLocaleScope&) = delete;

    // True when plain printf now writes a decimal comma.
    bool comma() const { return comma_; }

private:
    QTemporaryDir dir_;
    std::string previous_;
    QLocale previousQt_;
    bool comma_ = false;
};

}  // namespace orbelle::test
