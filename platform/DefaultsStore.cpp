// QSettings-backed defaults store with per-key observers.
#include "platform/DefaultsStore.h"

#include <QSettings>
#include <QString>

#include <cstdlib>

namespace orbelle::platform {

namespace {

std::unique_ptr<QSettings> openSettings() {
    // The variable is read at each open, so a changed value takes effect at the next reload(). Set
    // but empty counts as unset and selects the user's own INI file.
    if (const char* file = std::getenv("ORBELLE_SETTINGS_FILE"); file && *file)
        return std::make_unique<QSettings>(QString::fromUtf8(file), QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Orbelle", "Orbelle");
}

QString qkey(const std::string& key) { return QString::fromStdString(key); }

}  // namespace

DefaultsStore& DefaultsStore::standard() {
    static DefaultsStore store;
    return store;
}

DefaultsStore::DefaultsStore() : settings_(openSettings()) {}

// Defined here because the header only forward-declares QSettings, and destroying the unique_ptr
// needs the complete type.
DefaultsStore::~DefaultsStore() = default;

// Pending writes are flushed to the old file before the new one is opened. Observers are not
// called, even where the two files hold different values.
void DefaultsStore::reload() {
    std::lock_guard lock(mutex_);
    settings_->sync();
    settings_ = openSettings();
}

QVariant DefaultsStore::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return settings_->value(qkey(key));
}

std::optional<std::string> DefaultsStore::stringForKey(const std::string& key) const {
    const QVariant value = objectForKey(key);
    // QSettings' INI files keep no types: every scalar reads back as text.
    // A list or map is not a string.
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString().toStdString();
}

// A Boolean set through the open QSettings can still come back typed, while one parsed from the
// file is text, hence the two branches. "0.0" gives false, "2" gives true, and "yes" or "TRUE"
// gives nothing, as the words are matched exactly.
std::optional<bool> DefaultsStore::readableBool(const QVariant& value) {
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        // A Boolean written by this store reads back as "true" or "false";
        // numbers follow the usual rule of nonzero being true.
        const QString text = value.toString();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (ok)
            return number != 0;
    }
    return std::nullopt;
}

bool DefaultsStore::boolForKey(const std::string& key, bool defaultValue) const {
    return readableBool(objectForKey(key)).value_or(defaultValue);
}

void DefaultsStore::setString(const std::string& key, const std::string& value) {
    setObject(key, QVariant(QString::fromStdString(value)));
}

void DefaultsStore::setBool(const std::string& key, bool value) { setObject(key, QVariant(value)); }

void DefaultsStore::setObject(const std::string& key, const QVariant& value) {
    QVariant oldValue;
    {
        // One lock spans the read and the write, so no other thread's write can fall between
        // oldValue and the value replacing it. It is released before notify(), so callbacks do not
        // run under this lock.
        std::lock_guard lock(mutex_);
        oldValue = settings_->value(qkey(key));
        settings_->setValue(qkey(key), value);
        settings_->sync();
    }
    notify(key, oldValue, value);
}

// Observers see an invalid QVariant as the new value; for a key that was already absent they are
// still called, with both values invalid.
void DefaultsStore::removeObject(const std::string& key) {
    QVariant oldValue;
    {
        std::lock_guard lock(mutex_);
        oldValue = settings_->value(qkey(key));
        settings_->remove(qkey(key));
        settings_->sync();
    }
    notify(key, oldValue, QVariant());
}

DefaultsStore::Token DefaultsStore::addObserver(const std::string& key, Observer observer) {
    std::lock_guard lock(mutex_);
    // Tokens count up from 1 and are not reused after removal, so notify() can tell from a token
    // alone whether its observer is still registered.
    const Token token = nextToken_++;
    observers_.push_back({token, key, std::make_shared<Observer>(std::move(observer))});
    return token;
}

void DefaultsStore::removeObserver(Token token) {
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [token](const Entry& e) { return e.token == token; });
}

void DefaultsStore::notify(const std::string& key, const QVariant& oldValue, const QVariant& newValue) {
    // Snapshot first: callbacks may add or remove observers. An observer removed
    // by an earlier callback of this round is skipped.
    std::vector<std::pair<Token, std::shared_ptr<Observer>>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const Entry& e : observers_)
            if (e.key == key)
                targets.emplace_back(e.token, e.observer);
    }
    // With A and B on one key, if A's callback removes B, the snapshot still holds both, but B's
    // token is no longer found and B is skipped. An observer added during the round first hears
    // the next write. The shared_ptr keeps a callback alive while it removes itself.
    for (const auto& [token, observer] : targets) {
        bool live = false;
        {
            std::lock_guard lock(mutex_);
            for (const Entry& e : observers_)
                if (e.token == token) {
                    live = true;
                    break;
                }
        }
        if (live)
            (*observer)(oldValue, newValue);
    }
}

void DefaultsStore::synchronize() {
    std::lock_guard lock(mutex_);
    settings_->sync();
}

}  // namespace orbelle::platform
