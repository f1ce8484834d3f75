// The process-wide defaults store: string and Boolean values per key, kept in
// a QSettings file, with synchronous notification of every observer of a key.
#pragma once

#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QSettings;

namespace orbelle::platform {

// The store registers no defaults: a key that was never written reads as
// nothing (text) or the reader's default (Boolean), and so does a value of the
// wrong type.
// The file is the user's settings file; ORBELLE_SETTINGS_FILE names another
// one (tests point it at a temporary file).
class DefaultsStore {
public:
    // Old and new value of a key, as stored (an invalid QVariant when absent).
    using Observer = std::function<void(const QVariant& oldValue, const QVariant& newValue)>;
    using Token = std::uint64_t;

    static DefaultsStore& standard();

    std::optional<std::string> stringForKey(const std::string& key) const;
    // The Boolean under `key`, or `defaultValue` when the key is absent or its value
    // reads as no Boolean (see readableBool).
    bool boolForKey(const std::string& key, bool defaultValue = false) const;
    QVariant objectForKey(const std::string& key) const;

    // A stored value read as a Boolean: a Boolean, the text the store keeps a Boolean
    // as ("true", "false"), or numeric text (nonzero is true). Anything else, and an
    // absent value, is nothing.
    static std::optional<bool> readableBool(const QVariant& value);

    void setString(const std::string& key, const std::string& value);
    void setBool(const std::string& key, bool value);
    void setObject(const std::string& key, const QVariant& value);
    void removeObject(const std::string& key);

    // Observers are called on the writing thread, after the value is stored,
    // in the order they were added. Adding or removing observers from inside
    // a callback is allowed.
    Token addObserver(const std::string& key, Observer observer);
    void removeObserver(Token token);

    // Writes pending changes to the file.
    void synchronize();

    // Re-opens the store on the file that ORBELLE_SETTINGS_FILE names now
    // (for tests that switch files); observers are kept.
    void reload();

    ~DefaultsStore();

private:
    DefaultsStore();
    void notify(const std::string& key, const QVariant& oldValue, const QVariant& newValue);

    struct Entry {
        Token token;
        std::string key;
        std::shared_ptr<Observer> observer;
    };
    mutable std::recursive_mutex mutex_;
    std::unique_ptr<QSettings> settings_;
    std::vector<Entry> observers_;
    Token nextToken_ = 1;
};

}  // namespace orbelle::platform
