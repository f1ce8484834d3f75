// The defaults-store observer of one key.
#include "app/settings/AppStorageObserver.h"

namespace orbelle::app {

AppStorageObserver::AppStorageObserver(std::string key, OnChange onChange)
    : key_(std::move(key)), onChange_(std::move(onChange)) {}

AppStorageObserver::~AppStorageObserver() {
    if (token_)
        platform::DefaultsStore::standard().removeObserver(*token_);
}

void AppStorageObserver::registerWithStore() {
    if (token_)
        return;
    // The store skips an observer removed during a round of notifications, so
    // `this` is never called after the destructor has unregistered it.
    token_ = platform::DefaultsStore::standard().addObserver(
        key_, [this](const QVariant& oldValue, const QVariant& newValue) { observeValue(key_, oldValue, newValue); });
}

void AppStorageObserver::observeValue(const std::string& keyPath, const QVariant& oldValue,
                                      const QVariant& newValue) const {
    if (keyPath != key_ || !onChange_)
        return;
    onChange_(oldValue, newValue);
}

}  // namespace orbelle::app
