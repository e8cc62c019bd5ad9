// What the pages of the configuration program share: the resource folder of
// the program's dialog templates and the empty page shown for a tab whose page is not part of this build.
#pragma once

#include "Dialog.h"

#include <QString>

namespace config {

// Where the program's templates live (":/config/dialogs/<id>.json").
QString DialogPrefix();
// Registers the program's compiled-in resources (templates and icon); safe to call more than once.
void InitResources();

} // namespace config

// A page with nothing on it, of the size of its template.
class CEmptyPage : public platform::ui::CDialog
{
    Q_OBJECT
public:
    CEmptyPage(int templateId, QWidget *parent)
        : CDialog(config::DialogPrefix(), templateId, parent)
    { }
};
