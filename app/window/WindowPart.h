// One region of a window (a tool row, the read-out, a sheet, an overlay): it builds
// its widgets once, brings them up to date from the state in sync() without writing
// anything back, writes the state only through ContentView, and registers its own
// change handlers with the window's update cycle.
#pragma once

namespace orbelle::app {

class ContentView;
struct WindowState;

class WindowPart {
public:
    explicit WindowPart(ContentView& view) : view_(view) {}
    virtual ~WindowPart() = default;
    WindowPart(const WindowPart&) = delete;
    WindowPart& operator=(const WindowPart&) = delete;

    // Shows `state` in the part's widgets, with their signals blocked: called at every
    // update, before the change handlers run, so it must stay cheap.
    virtual void sync(const WindowState& state) = 0;

protected:
    ContentView& view_;
};

}  // namespace orbelle::app
