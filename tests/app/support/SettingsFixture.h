// Points the process-wide defaults store at a fresh, empty settings file for
// the length of one test (a fresh user account), and back afterwards.
#pragma once

#include "platform/DefaultsStore.h"
#include "tests/support/ScratchSettings.h"

#include <gtest/gtest.h>

#include <optional>

namespace orbelle::test {

class FreshSettings : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.emplace();
        ASSERT_TRUE(settings_->isValid());
    }
    void TearDown() override { settings_.reset(); }
    static platform::DefaultsStore& store() { return platform::DefaultsStore::standard(); }

private:
    std::optional<ScratchSettings> settings_;
};

}  // namespace orbelle::test
