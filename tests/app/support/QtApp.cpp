// One QApplication for a whole test binary: a test environment registered at
// static initialisation creates it before the first test runs. Link this file
// into every app test binary that makes widgets. Unless a test says otherwise,
// the settings go to a scratch file, never to the user's.
#include "app/window/Animation.h"
#include "tests/support/ScratchSettings.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (QApplication::instance())
            return;
        // Tests run headless; keep a platform the caller already chose.
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (!std::getenv("ORBELLE_SETTINGS_FILE"))
            settings_ = std::make_unique<orbelle::test::ScratchSettings>();
        new QApplication(argc_, argv_);
        // Rows and overlays appear at once, so a test sees them right after its update.
        orbelle::app::animation::setEnabled(false);
    }
    void TearDown() override { settings_.reset(); }
    // The application is never deleted: widgets made by tests may still be
    // around when the environment goes, and the process ends right after.

private:
    static inline char name_[] = "orbelle_tests";
    static inline char* args_[] = {name_, nullptr};
    int argc_ = 1;
    char** argv_ = args_;
    std::unique_ptr<orbelle::test::ScratchSettings> settings_;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace
