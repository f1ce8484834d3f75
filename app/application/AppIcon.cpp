#include "app/application/AppIcon.h"

#include <QString>

// The resource's registration lives in this static library; naming it here keeps
// the linker from dropping it. Outside any namespace, as the macro requires.
static void initIconResource() { Q_INIT_RESOURCE(orbelle); }

namespace orbelle::app {

QIcon applicationIcon() {
    initIconResource();
    QIcon icon;
    for (const int size : {16, 32, 64, 256})
        icon.addFile(QStringLiteral(":/icons/orbelle-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace orbelle::app
