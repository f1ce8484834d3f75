// Points the process-wide defaults store at a fresh, empty settings file for
// the length of one test (a fresh user account), and back afterwards.
#pragma once

#include "platform/DefaultsStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace orbelle::test {

class FreshSettings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath("settings.ini").toStdString();
        setenv("ORBELLE_SETTINGS_FILE", file_.c_str(), 1);
        platform::DefaultsStore::standard().reload();
    }
    void TearDown() override {
        unsetenv("ORBELLE_SETTINGS_FILE");
        // Leave the store on a file of its own that nobody reads, not the user's.
        setenv("ORBELLE_SETTINGS_FILE", (spare_.path() + "/spare.ini").toStdString().c_str(), 1);
        platform::DefaultsStore::standard().reload();
    }
    static platform::DefaultsStore& store() { return platform::DefaultsStore::standard(); }

private:
    QTemporaryDir dir_;
    static inline QTemporaryDir spare_;
    std::string file_;
};

}  // namespace orbelle::test
