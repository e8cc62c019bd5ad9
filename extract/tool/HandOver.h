// CHandOver: hands one document to the suite the way a user of the device
// would, through the folders the service watches.
//
// TXT, HTM and HTML documents are copied as they are; pictures (PNG, JPEG,
// TIFF, WebP) and PDFs whose pages hold no text are recognised
// (ScanHandOver.h); PDF, EPUB, ODT and DOCX are extracted into a UTF-8 text (with a byte-order mark, so the service
// converts it into the ANSI code page) named after the original: bericht.pdf
// becomes BERICHT.TXT. The name is upper case, has no further dot and is free
// in the target folder (BERICHT_2.TXT when BERICHT.TXT is taken). Each file is
// written under a temporary name of its own that the service never picks up
// and renamed into place without replacing anything, so hand-overs running at
// the same time each get a name of their own; a hand-over says it is done
// only once its document (and its conversion job) is in place.
//
// To be read aloud, the document goes into KVPollingIn under the data root;
// the service asks and reads it as any dropped document. To be converted, it
// goes into the document folder NarrelData with a conversion job file (the
// document selection page's request), and the audio file (WAV, or the format
// chosen) appears beside it.
//
// Nothing is placed when the document cannot be read; the message says why.
#pragma once

#include "WideText.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class CHandOver
{
public:
    struct Outcome
    {
        bool placed = false;
        std::string message; // what was done and where the result goes, or why nothing was
    };

    // `format`: the conversion's format (0 WAV .. 5 M4B, as ValWavFormat numbers
    // them), written into each conversion job; none: ValWavFormat decides when
    // the service converts.
    explicit CHandOver(bool convert, std::optional<uint32_t> format = std::nullopt);

    // `file` is a host path (as a file manager passes it), read without
    // blocking and only when it is a regular file. A scan or a photo is
    // recognised before the call returns; its text is placed as soon as its
    // first page is, and grows while the service reads it.
    Outcome HandOver(const std::string &file);
    // Where the progress of a recognition goes ("page 3 of 12 recognised").
    void SetProgress(std::function<void(const std::string &)> progress) { m_progress = std::move(progress); }

private:
    Outcome HandOverScan(const std::filesystem::path &path, const std::string &bytes);
    // `language`: the number of the language found in the document, if any.
    bool WriteConversionJob(const platform::WString &folder, const platform::WString &name,
        const platform::WString &extension, std::optional<uint32_t> language, std::string &what);

    // The converted file's ending ("WAV", "MP3"); empty when not converting.
    platform::WString ConvertedEnding() const;

    bool m_convert;
    std::optional<uint32_t> m_format;
    std::function<void(const std::string &)> m_progress;
    std::string m_conversionNote;
};
