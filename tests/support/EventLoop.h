// Runs the main thread's event loop until a condition holds, for tests whose
// results arrive through main-thread hand-offs.
#pragma once

#include <QCoreApplication>

#include <chrono>
#include <functional>

namespace orbelle::test {

// True once `done` holds; false when `timeout` passes first.
inline bool runEventsUntil(const std::function<bool()>& done,
                           std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace orbelle::test
