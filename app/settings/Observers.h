// The registry of one window's settings observers: at most one observer per
// key, owned by the registry and released with it.
#pragma once

#include "app/settings/AppStorageObserver.h"

#include <map>
#include <memory>
#include <string>

namespace orbelle::app {

class Observers {
public:
    std::map<std::string, std::shared_ptr<AppStorageObserver>> registered;

    bool contains(const std::string& key) const { return registered.contains(key); }
    // Registers `observer` with the store and keeps it under its key, unless
    // that key already has one (then the new observer is dropped unregistered).
    bool add(std::shared_ptr<AppStorageObserver> observer);
};

}  // namespace orbelle::app
