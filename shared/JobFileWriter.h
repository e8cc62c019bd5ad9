// CJobFileWriter: hands a selection of documents to the speech service as a
// job file "<time stamp>.tdf" in the home folder, one 800-byte job record per
// document (the service's JobRecord byte form). Written by the document
// selection page and by narrel-open; one object serves a whole program, and it
// needs no widgets.
//
// A request is written under a temporary name of its own that the service
// does not pick up ("$~$<time stamp>.tdf.<random>") and enters its ".tdf" name
// only once it is complete, with a rename that never replaces: so the service
// never reads half a request, and a request of another writer in the same
// second (another page, another narrel-open) is never replaced. Such a
// request gets the next free name ("<time stamp>_2.tdf", "_3", ...).
//
// One object: the GUI thread (or any one thread at a time); objects of
// several threads and processes may write side by side. Failures are silent
// for the user: the request is lost and the reason goes to the debug log.
#pragma once

#include "WideText.h"

#include <cstdint>
#include <functional>
#include <vector>

class CJobFileWriter
{
public:
    static constexpr char16_t kInstallFolder[] = u"\\Korvex-GMBH\\Quillon\\";
    // Records of one request at most; further selected entries are dropped.
    static constexpr size_t kMaxRecords = 32;

    using Clock = std::function<platform::WString()>; // the 14-digit time stamp

    // Takes the time stamp from MakeTimestamp.
    CJobFileWriter();
    // Takes the time stamp from `clock` (tests).
    explicit CJobFileWriter(Clock clock);

    // Writes one request of `jobType` (3 read aloud, 4 convert) for the list
    // entries "BASE<tab>EXT" in the order given, the first kMaxRecords of them.
    // documentFolder ends with a backslash. The language word of every record
    // is ValUsedLang as stored now; `fallbackLanguage` when the store cannot be
    // read; `language`, when not 0, instead (a language found in the document).
    // Nothing is written for an empty selection, nor for entries whose texts
    // do not fit their record fields. True when a job file was completed.
    bool WriteRequest(const std::vector<platform::WString> &entries, platform::WStringView documentFolder,
        uint32_t jobType, uint32_t fallbackLanguage, uint32_t language = 0);

    // Device path of the last job file completed; empty before the first.
    const platform::WString &JobFilePath() const { return m_path; }

private:
    const platform::WString m_installFolder;
    Clock m_clock;
    platform::WString m_path;
};
