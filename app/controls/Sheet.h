// A sheet: a window-modal dialog over its window, shown while a state flag is true.
// Closing it (Esc, the window manager) calls `closed`, whose owner lowers the flag;
// a sheet without `closed` cannot be dismissed and goes only when the flag drops.
#pragma once

#include <QDialog>

#include <functional>

namespace orbelle::app {

class Sheet : public QDialog {
public:
    explicit Sheet(QWidget* parent);

    // Shows or hides the sheet to match the flag; no `closed` call. Hiding the active
    // sheet makes its window active again.
    void present(bool shown);

    std::function<void()> closed;

    void reject() override;  // Esc

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool presenting_ = false;
};

}  // namespace orbelle::app
