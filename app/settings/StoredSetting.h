// Menu-side wrappers of one stored setting each: reading gives the stored value,
// or the wrapper's own default when the key is absent or its value cannot be
// read as the wrapper's type; writing stores at once. No default is ever
// registered with the store, and reading never rewrites what is stored.
#pragma once

#include "data/Preference.h"
#include "platform/DefaultsStore.h"

#include <QVariant>

#include <optional>
#include <string>

namespace orbelle::app {

// An enumeration stored as its title.
template <typename E>
class StoredSetting {
public:
    explicit StoredSetting(E defaultValue = data::Preference<E>::defaultValue) : default_(defaultValue) {}

    const std::string& key() const { return data::Preference<E>::key; }
    E defaultValue() const { return default_; }

    E value() const {
        if (const auto text = platform::DefaultsStore::standard().stringForKey(key()))
            if (const auto value = data::Preference<E>::fromTitle(*text))
                return *value;
        return default_;
    }
    void set(E value) const {
        platform::DefaultsStore::standard().setString(key(), std::string(data::Preference<E>::title(value)));
    }

private:
    E default_;
};

// A Boolean stored as a Boolean.
class StoredBool {
public:
    StoredBool(std::string key, bool defaultValue) : key_(std::move(key)), default_(defaultValue) {}

    const std::string& key() const { return key_; }
    bool defaultValue() const { return default_; }

    bool value() const {
        return platform::DefaultsStore::standard().boolForKey(key_, default_);
    }
    void set(bool value) const { platform::DefaultsStore::standard().setBool(key_, value); }

private:
    std::string key_;
    bool default_;
};

}  // namespace orbelle::app
