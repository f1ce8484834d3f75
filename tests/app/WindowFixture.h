// Shared pieces of the window tests: a turn of the event loop that lets posted work
// run, and a fixture with one shown window on fresh settings.
#pragma once

#include "SettingsFixture.h"

#include "app/ContentView.h"

#include <QCoreApplication>

#include <memory>

namespace orbelle::test {

// Runs what is posted now and what that posts in turn, a few rounds deep.
inline void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

class OneWindow : public FreshSettings {
protected:
    void SetUp() override {
        FreshSettings::SetUp();
        view = new app::ContentView(std::make_shared<app::SharedFlag>(), std::make_shared<app::SharedFlag>());
        view->show();
        settle();
        view->flushUpdates();
    }
    void TearDown() override {
        delete view;
        settle();
        FreshSettings::TearDown();
    }
    // Runs the window's pending update and what it posted.
    void flush() {
        view->flushUpdates();
        settle();
        view->flushUpdates();
    }
    template <typename T = QWidget>
    T* child(const char* name) const {
        return view->findChild<T*>(name);
    }
    const app::WindowState& state() const { return view->state(); }

    app::ContentView* view = nullptr;
};

}  // namespace orbelle::test
