// Shared pieces of the window tests: a turn of the event loop that lets posted work
// run, maps put in a window as a loaded file would, and a fixture with one shown
// window on fresh settings.
#pragma once

#include "tests/app/support/SettingsFixture.h"

#include "app/window/ContentView.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orbelle::test {

// Runs what is posted now and what that posts in turn, a few rounds deep.
inline void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// A map of nside 4 whose pixels run from lo to hi in NESTED order, with those bounds.
inline data::CpuMapRef rampMap(float lo = 0, float hi = 191) {
    data::FloatBlock block(new float[192]);
    for (int p = 0; p < 192; ++p)
        block[p] = lo + (hi - lo) * float(p) / 191.0f;
    return std::make_shared<data::CpuMap>(4, std::move(block), std::min(lo, hi), std::max(lo, hi));
}

// A list entry for `map` with these texts; the header text is left empty.
inline data::MapData mapEntry(const data::CpuMapRef& map, std::string name = {}, std::string unit = {},
                              std::string file = {}) {
    data::MapData m;
    m.id = map->id();
    m.file = std::move(file);
    m.name = std::move(name);
    m.unit = std::move(unit);
    m.map = map;
    return m;
}

// Lists `maps` in the window and selects the one at `selected`, as opening a file
// would; the window's update is left to the caller.
inline void putMaps(app::ContentView& view, std::vector<data::MapData> maps, std::size_t selected = 0) {
    const data::Uuid id = maps.at(selected).id;
    view.write().loaded = std::move(maps);
    view.write().selected = id;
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
