// Shared by the view tests: a QApplication and a private settings file for the whole
// binary, a state record the bindings write into, and helpers to wait for frames.
#pragma once

#include "gpu/Device.h"
#include "gpu/View.h"
#include "platform/DefaultsStore.h"
#include "render/MapView.h"
#include "tests/support/ScratchSettings.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace orbelle::test {

// Gives view tests an application, window state and a way to look at results. The environment
// prepares settings and Qt before the tests run. A view then reads and writes a FakeWindow through
// its bindings, while settleFrames brings pending frames to a stop before a test checks the state
// or reads single texels.
class ViewTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        settings_ = std::make_unique<ScratchSettings>();
        if (!QApplication::instance()) {
            // The platform has to be set before QApplication is constructed, because Qt picks its
            // plugin there. A value already in the environment is kept.
            if (!std::getenv("QT_QPA_PLATFORM"))
                setenv("QT_QPA_PLATFORM", "offscreen", 0);
            new QApplication(argc_, argv_);  // kept to the end of the process
        }
    }
    void TearDown() override { settings_.reset(); }

private:
    std::unique_ptr<ScratchSettings> settings_;
    // QApplication takes a char**, so the name is a writable array and the list ends in nullptr
    // like a real argv.
    static inline char name_[] = "orbelle_render_tests";
    static inline char* args_[] = {name_, nullptr};
    int argc_ = 1;
    char** argv_ = args_;
};

// The part of a window's state a map view reads and writes.
struct FakeWindow {
    data::MapRef map;
    data::Projection projection = data::Projection::mollweide;
    double magnification = 0;
    bool spin = false;
    data::Orientation orientation = data::Orientation::equator;
    double latitude = 0, longitude = 0, azimuth = 0;
    QColor background = QColor(0, 0, 0, 0);
    render::LightingValues lighting;
    render::CursorReadout cursor;
    render::ProjectedView* mapview = nullptr;
    // Counts each write made through a binding, even of an equal value; a test assigning a field
    // directly leaves it unchanged.
    int writes = 0;

    // Both closures hold this pointer, so the window must outlive its bindings and stay where it
    // is. A copied FakeWindow would not be reached by bindings made from the first.
    template <typename T>
    render::Binding<T> bind(T FakeWindow::*field) {
        return {[this, field] { return this->*field; },
                [this, field](const T& value) {
                    this->*field = value;
                    ++writes;
                }};
    }

    render::MapBindings bindings() {
        render::MapBindings b;
        b.map = bind(&FakeWindow::map);
        b.projection = bind(&FakeWindow::projection);
        b.magnification = bind(&FakeWindow::magnification);
        b.spin = bind(&FakeWindow::spin);
        b.orientation = bind(&FakeWindow::orientation);
        b.latitude = bind(&FakeWindow::latitude);
        b.longitude = bind(&FakeWindow::longitude);
        b.azimuth = bind(&FakeWindow::azimuth);
        b.background = bind(&FakeWindow::background);
        b.lighting = bind(&FakeWindow::lighting);
        b.cursor = bind(&FakeWindow::cursor);
        b.mapview = bind(&FakeWindow::mapview);
        return b;
    }
};

inline void setStoredBool(const char* key, bool value) { platform::DefaultsStore::standard().setBool(key, value); }
inline void removeStored(const char* key) { platform::DefaultsStore::standard().removeObject(key); }

// Lets the frames encoded so far complete and their hand-offs reach the widget.
inline void settleFrames(gpu::View& view) {
    view.waitForFrames();
    gpu::Device::systemDefault()->waitUntilIdle();
    // Comes last, because hand-offs posted by finishing frames run only when this thread processes
    // events.
    QApplication::processEvents();
}

inline gpu::TextureRef makeTarget(std::uint64_t width, std::uint64_t height) {
    gpu::TextureDescriptor d = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::rgba8Unorm, width, height, false);
    d.usage = gpu::textureUsageShaderRead | gpu::textureUsageShaderWrite;
    return gpu::Device::systemDefault()->newTextureWithDescriptor(d);
}

// Byte order matches rgba8Unorm, so texel can copy straight into the struct.
struct Rgba8 {
    std::uint8_t r, g, b, a;
};
inline Rgba8 texel(const gpu::Texture& texture, std::uint64_t x, std::uint64_t y) {
    Rgba8 c;
    texture.getBytes(&c, 4, gpu::Region::make2D(x, y, 1, 1), 0);
    return c;
}

}  // namespace orbelle::test
