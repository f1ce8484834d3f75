// An observer of one key of the defaults store: it hands the old and the new
// value of every change of that key to its callback, and unregisters itself
// when it is destroyed.
#pragma once

#include "platform/DefaultsStore.h"

#include <QVariant>

#include <functional>
#include <optional>
#include <string>

namespace orbelle::app {

class AppStorageObserver {
public:
    // Old and new value as stored; an invalid QVariant stands for nothing.
    using OnChange = std::function<void(const QVariant& oldValue, const QVariant& newValue)>;

    // Stores both fields; registration is the creator's job (registerWithStore).
    AppStorageObserver(std::string key, OnChange onChange);
    ~AppStorageObserver();

    AppStorageObserver(const AppStorageObserver&) = delete;
    AppStorageObserver& operator=(const AppStorageObserver&) = delete;

    const std::string& key() const { return key_; }

    // Registers with the standard store for `key`. A second call does nothing.
    void registerWithStore();

    // Called by the store for every change: passes the values on when the key
    // path is exactly `key`.
    void observeValue(const std::string& keyPath, const QVariant& oldValue, const QVariant& newValue) const;

private:
    std::string key_;
    OnChange onChange_;
    std::optional<platform::DefaultsStore::Token> token_;
};

}  // namespace orbelle::app
