// Points the process-wide defaults store at an empty settings file of its own for as
// long as it lives (a fresh user account), so that no test reads or writes the user's
// settings. When it goes, the store moves on to a spare scratch file that nobody reads;
// so it must go while the store is still there, not at the exit of the process.
#pragma once

#include "platform/DefaultsStore.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

namespace orbelle::test {

class ScratchSettings {
public:
    ScratchSettings() {
        if (dir_.isValid())
            use(path());
    }
    ~ScratchSettings() { use(spare_.filePath(QStringLiteral("spare.ini"))); }
    ScratchSettings(const ScratchSettings&) = delete;
    ScratchSettings& operator=(const ScratchSettings&) = delete;

    // False when no scratch folder could be made; the store is then left as it was.
    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.filePath(QStringLiteral("settings.ini")); }
    static platform::DefaultsStore& store() { return platform::DefaultsStore::standard(); }

private:
    static void use(const QString& file) {
        setenv("ORBELLE_SETTINGS_FILE", file.toUtf8().constData(), 1);
        store().reload();
    }
    // Made before the store (at static initialisation), so it outlives it.
    static inline QTemporaryDir spare_;
    QTemporaryDir dir_;
};

}  // namespace orbelle::test
