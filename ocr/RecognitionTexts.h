// What the recognition says to the user, in German or English: the progress,
// and the notices read out in place of a page that gave no text or before one
// that is hard to read. German for a German document, English otherwise (the
// notices are spoken in the document's voice).
#pragma once

#include "PageRecognizer.h"

#include <QString>

namespace ocr {

// "Seite 3 von 12 erkannt" / "page 3 of 12 recognised" (page from 1).
QString ProgressText(bool german, int page, int pages);
// Read in place of a page without text, or before a hard one; empty when none is due.
// `singlePicture`: the document is one photo (the notice speaks of the picture).
QString PageNotice(bool german, int page, const RecognisedPage &result, bool singlePicture);
// The same for the user's log, in English, without the advice.
std::string LogNotice(int page, const RecognisedPage &result);

} // namespace ocr
