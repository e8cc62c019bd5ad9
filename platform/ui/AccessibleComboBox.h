// Assistive technology's view of a combo box that has a name of its own.
//
// On Linux the toolkit reports a combo box's current entry as its name and
// leaves the label to a relation, so a combo box of numbers is read as "10".
// Here a combo box reports its accessible name (given by the label that stands
// for it in its template) as its name, and its current entry as its value
// (without an entry, the text it shows in its place). Its children are its
// list (each entry a list item, the current one selected, so a reader can say
// "3 of 15") and, for an editable box, its edit. A change of entry, also while
// the list is closed, moves the list's current item with it. A box without an
// edit also offers its value as read-only text (a reader that finds no
// selected child reads that), and a change of entry while the closed box has
// the focus is reported as the new entry taking the focus, so it is spoken.
// InstallAccessibleComboBox is called once by the dialog builder; GUI thread.
#pragma once

class QComboBox;

namespace platform::ui {

void InstallAccessibleComboBox();
// Keeps the combo box's list on its current entry (called by the builder for
// every combo box it makes).
void FollowCurrentEntry(QComboBox *combo);

} // namespace platform::ui
