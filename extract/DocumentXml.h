// The XML parts of the archive formats on their own: the text of an ODT
// content.xml, a DOCX word/document.xml and an EPUB content document. The
// Extract functions of Extraction.h call these once they have the part; the
// fuzz targets call them directly, so the XML readers are reached without
// going through a zip archive.
#pragma once

#include "Extraction.h"

#include <string_view>

ExtractResult OdtContentText(std::string_view contentXml);
ExtractResult DocxDocumentText(std::string_view documentXml);
ExtractResult XhtmlText(std::string_view xhtml);
