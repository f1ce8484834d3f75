// The per-window observer registry.
#include "app/settings/Observers.h"

namespace orbelle::app {

bool Observers::add(std::shared_ptr<AppStorageObserver> observer) {
    // A null observer is refused too. False means nothing was registered, and an observer already
    // held stays in place.
    if (!observer || registered.contains(observer->key()))
        return false;
    observer->registerWithStore();
    registered.emplace(observer->key(), std::move(observer));
    return true;
}

}  // namespace orbelle::app
