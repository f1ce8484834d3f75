// The loading sheet: an indeterminate indicator over "Loading file...", shown while
// a file loads. It has no buttons and cannot be dismissed: it goes when loading ends.
#pragma once

#include "app/window/WindowPart.h"

class QWidget;

namespace orbelle::app {

class Sheet;

class LoadingSheet : public WindowPart {
public:
    LoadingSheet(ContentView& view, QWidget* window);
    ~LoadingSheet() override;
    void sync(const WindowState& state) override;

private:
    Sheet* sheet_;
};

}  // namespace orbelle::app
