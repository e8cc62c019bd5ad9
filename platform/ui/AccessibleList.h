// Assistive technology hears where it stands in a list.
//
// When a list takes the focus the toolkit reports its current entry taking
// the focus first and the list itself after it, so a reader ends on the list
// ("List with 2 items") and never says the entry or its position. Here, once
// the list has the focus, its current entry (the first, when it has none;
// the selection is left as it is) is reported as taking the focus after the
// list. ReportEntryFocus reports one entry of a view as taking the focus.
// GUI thread only.
#pragma once

class QAbstractItemView;
class QModelIndex;

namespace platform::ui {

void ReportEntryFocusAfterList(QAbstractItemView *view);
void ReportEntryFocus(QAbstractItemView *view, const QModelIndex &entry);

} // namespace platform::ui
