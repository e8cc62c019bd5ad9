// What the pages of the configuration program share: the resource folder of
// the program's dialog templates, and how a page's list is filled.
#pragma once

#include "Dialog.h"
#include "WideText.h"

#include <QString>

#include <vector>

class QListWidget;

namespace config {

// Where the program's templates live (":/config/dialogs/<id>.json").
QString DialogPrefix();
// Registers the program's compiled-in resources (templates and icon); safe to call more than once.
void InitResources();

// Fills list with entries (shown as they are). A screen reader reads each
// entry as SpokenEntry with its position ("1 von 2") as its description; the
// list stays enabled and focusable when empty and then describes itself as
// empty. english: the dialog language is English.
void FillList(QListWidget &list, const std::vector<platform::WString> &entries, bool english);

} // namespace config
