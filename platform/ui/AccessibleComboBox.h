// Assistive technology's view of a combo box that has a name of its own.
//
// On Linux the toolkit reports a combo box's current entry as its name and
// leaves the label to a relation, so a combo box of numbers is read as "10".
// Here a combo box reports its accessible name (given by the label that stands
// for it in its template) as its name, and its current entry as its value.
// InstallAccessibleComboBox is called once by the dialog builder; GUI thread.
#pragma once

namespace platform::ui {

void InstallAccessibleComboBox();

} // namespace platform::ui
