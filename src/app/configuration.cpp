#include "app/configuration.h"

namespace vexo::app {

// The defaults live in the member initialisers of the records (the port's among them), so a
// fresh record is the whole reset; the fields the file fills start empty until it is read.
void resetAppSettings(AppSettings& settings) {
    settings = AppSettings{};
}

} // namespace vexo::app
