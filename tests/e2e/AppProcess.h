// The real orbelle executable run as a child process on this process's X display,
// with settings and runtime files in a directory of the caller's, so the user's
// stored settings neither shape the picture nor get written. The child is killed when
// the object goes, whatever path led there.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <vector>
#include <functional>

namespace orbelle::e2e {

class AppProcess {
public:
    // Starts `program` with `arguments`; `scratch` (an existing private directory)
    // receives the settings file and serves as XDG_RUNTIME_DIR. Extra variables
    // (name=value) are added to the child's environment.
    AppProcess(const QString& program, const QStringList& arguments, const QString& scratch,
               const QStringList& environment = {});
    ~AppProcess();

    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    bool started() const { return started_; }
    qint64 pid() const { return process_.processId(); }
    // Handles the child's pending events (its exit, its output) and says whether it runs.
    bool running();

    // Polls `condition` about every `interval` until it holds (true), the child ends or
    // `timeout` passes (false).
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                   std::chrono::milliseconds interval = std::chrono::milliseconds(40));

    // Asks every visible top-level window of the child to close, as a window manager's
    // close button does (WM_DELETE_WINDOW), and waits up to `timeout` for the child to
    // end. Returns the number of windows asked; see exitedCleanly() for the outcome.
    int closeWindows(std::chrono::milliseconds timeout);
    // The child's visible top-level windows (X window ids), in stacking order, bottom first.
    std::vector<std::uint32_t> windows();
    // Gives `window` the keyboard focus, as a window manager does when it activates it.
    bool focus(std::uint32_t window);
    // One key press and release, sent to `window`: `keysym`
    // (an X keysym such as 0x73 for "s" or 0xff09 for Tab) with the X modifier `state`
    // (1 Shift, 4 Control). False when no key of the keyboard carries the keysym.
    bool sendKey(std::uint32_t window, std::uint32_t keysym, std::uint16_t state = 0);

    // The child has ended by itself with exit code 0 (no signal, no crash).
    bool exitedCleanly() const;

    // User plus system CPU time the child has used so far, in seconds (from /proc);
    // negative when it cannot be read.
    double cpuSeconds() const;

    // Everything the child wrote to standard output and error so far.
    QString output();

private:
    QProcess process_;
    QByteArray output_;
    bool started_ = false;
};

}  // namespace orbelle::e2e
