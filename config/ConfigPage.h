// What the pages of the configuration program share: the resource folder of
// the program's dialog templates, the list entries a template gives its combo
// boxes, and the empty page shown for a tab whose page is not part of this build.
#pragma once

#include "Dialog.h"

#include <QString>

namespace config {

// Where the program's templates live (":/config/dialogs/<id>.json").
QString DialogPrefix();
// Registers the program's compiled-in resources (templates and icon); safe to call more than once.
void InitResources();

// Fills every empty combo box of the dialog with the "items" its template
// lists, in template order. Call from OnInitDialog.
void FillListsFromTemplate(platform::ui::CDialog &dialog);

} // namespace config

// A page with nothing on it, of the size of its template.
class CEmptyPage : public platform::ui::CDialog {
    Q_OBJECT
public:
    CEmptyPage(int templateId, QWidget *parent) : CDialog(config::DialogPrefix(), templateId, parent) {}
};
