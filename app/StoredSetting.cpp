// Reading stored Booleans the way the store does.
#include "app/StoredSetting.h"

#include <QString>

namespace orbelle::app {

std::optional<bool> readableBool(const QVariant& value) {
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
        // The words above match in lower case only, so "True" lands here, fails to parse and ends
        // as unreadable. "0.0" gives false and "2" gives true; empty text is no number either.
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (ok)
            return number != 0;
    }
    return std::nullopt;
}

}  // namespace orbelle::app
