// A Boolean owned by the application and shared by every window (the open and
// export request flags): every window reads it, writes it and watches it.
#pragma once

#include <functional>
#include <map>

namespace orbelle::app {

class SharedFlag {
public:
    using Listener = std::function<void()>;

    bool value() const { return value_; }
    // Stores the value and tells every listener when it changed.
    void set(bool value) {
        if (value == value_)
            return;
        value_ = value;
        const auto listeners = listeners_;  // a listener may remove itself
        for (const auto& [token, listener] : listeners)
            listener();
    }
    int addListener(Listener listener) {
        listeners_[next_] = std::move(listener);
        return next_++;
    }
    void removeListener(int token) { listeners_.erase(token); }

private:
    bool value_ = false;
    std::map<int, Listener> listeners_;
    int next_ = 1;
};

}  // namespace orbelle::app
