// What the pages of the configuration program share: the resource folder of
// the program's dialog templates.
#pragma once

#include "Dialog.h"

#include <QString>

namespace config {

// Where the program's templates live (":/config/dialogs/<id>.json").
QString DialogPrefix();
// Registers the program's compiled-in resources (templates and icon); safe to call more than once.
void InitResources();

} // namespace config
