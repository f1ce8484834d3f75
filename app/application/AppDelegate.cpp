// Launch and termination work of the application.
#include "app/application/AppDelegate.h"

#include "app/application/Appearance.h"
#include "app/files/FileServices.h"
#include "data/Preference.h"

namespace orbelle::app {

void AppDelegate::applicationWillFinishLaunching() {
    setApplicationAppearance(data::Preference<data::Appearance>::storedValue());
}

void AppDelegate::applicationWillTerminate() { removeTemporaryFiles(); }

}  // namespace orbelle::app
