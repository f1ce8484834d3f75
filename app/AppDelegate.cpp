// Launch and termination work of the application.
#include "app/AppDelegate.h"

#include "app/Appearance.h"
#include "app/FileServices.h"
#include "data/Preference.h"

namespace orbelle::app {

void AppDelegate::applicationWillFinishLaunching() {
    setApplicationAppearance(data::Preference<data::Appearance>::storedValue());
}

void AppDelegate::applicationWillTerminate() { removeTemporaryFiles(); }

}  // namespace orbelle::app
