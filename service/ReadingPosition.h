// Reading positions: for each document whose reading was cut short, in which
// language it was read and where in its prepared text the sentence being
// spoken begins. They live in one small file of the home folder, written
// durably (a temporary file synced to the disk and renamed over the old one,
// readable by the device's user only), so that a reading cut short by a kill,
// a crash, a power loss or a failing sound output goes on at that sentence the
// next time the same, unchanged document is read.
//
// The record keeps an entry per document (by its path, without regard to
// case), the most recently read first, at most MaxPositions of them: any number
// of interrupted readings each resume where they stopped, whatever is read in
// between. A reading that ends as the user wants it (read to its end, Cancel,
// NEIN) drops only its own entry.
#pragma once

#include "WideText.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// A document as it was when its reading began: a document changed since then
// is read from its top again.
struct DocumentIdentity
{
    platform::WString path; // device path
    uint64_t size = 0;
    int64_t modified = 0; // modification time, nanoseconds since the epoch
    bool operator==(const DocumentIdentity &) const = default;
};

// Nothing when the file does not exist or is not a plain file.
std::optional<DocumentIdentity> IdentifyDocument(platform::WStringView path);

struct ReadingPosition
{
    DocumentIdentity document;
    uint32_t offset = 0; // bytes into the prepared text: the start of the sentence being spoken
    uint32_t language = 0; // the job's language word
    bool paused = false; // the reading was paused by the user: it goes on paused
};

// The entries kept; a new one beyond them pushes out the one read longest ago.
inline constexpr size_t MaxPositions = 20;

// The record's text: a header line "NarrelPosition 3", the number of entries,
// then six lines per entry, newest first (the path in UTF-8).
std::string FormatPositions(const std::vector<ReadingPosition> &positions);
// Nothing when the text is not a complete record. The one-entry record of
// earlier versions ("NarrelPosition 1") is read as a list of one, and the
// five-line entries of "NarrelPosition 2" as not paused.
std::optional<std::vector<ReadingPosition>> ParsePositions(std::string_view text);

// The record file "NarrelPosition.dat" in the home folder. A file under that
// name that is not a plain file (a link, a FIFO, a device) is ignored at once
// and never waited for. The operations may be called from any thread of the
// service; each reads and rewrites the whole file under one lock.
//
// SavePosition puts the entry of its document first, in place of an older one
// of that path; durable when it returns true.
bool SavePosition(const ReadingPosition &position);
// The entry of a document with this path, whatever the document is now; nothing
// when there is none.
std::optional<ReadingPosition> LoadPosition(platform::WStringView path);
// The entry of the reading cut short most recently; nothing when there is none.
std::optional<ReadingPosition> LoadPosition();
// Every entry, newest first; empty when there is no valid record.
std::vector<ReadingPosition> LoadPositions();
// Removes the entry of this path (the file goes with the last entry).
void DropPosition(platform::WStringView path);
// Removes the entries of documents that are no longer there.
void DropPositionsOfMissingDocuments();

// Keeps the entry of the reading in progress, one reading at a time. Begin and
// End come from the job worker; Sentence from the engine's progress callback on
// the synthesising thread, so it only hands the offset over and returns at
// once. A thread of the keeper writes the entry: the first position of a
// reading at once, after that at most once per interval of the clock, the
// latest position winning; End(true) writes the latest one before it returns,
// End(false) drops the reading's entry.
class CPositionKeeper
{
public:
    using Store = std::function<bool(const ReadingPosition &)>;
    using Drop = std::function<void(platform::WStringView path)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit CPositionKeeper(std::chrono::milliseconds interval = std::chrono::seconds(1), Store store = SavePosition,
        Drop drop = DropPosition, Clock clock = std::chrono::steady_clock::now);
    ~CPositionKeeper();
    CPositionKeeper(const CPositionKeeper &) = delete;
    CPositionKeeper &operator=(const CPositionKeeper &) = delete;

    void Begin(const DocumentIdentity &document, uint32_t language, uint32_t offset, bool paused = false);
    // now: the user moved the reading here; written at once, not after the interval.
    void Sentence(uint32_t offset, bool now = false);
    // The user paused or resumed the reading; written at once.
    void Paused(bool paused);
    // keep: the reading was cut short by something other than the user.
    void End(bool keep);

private:
    void WriterLoop();

    const std::chrono::milliseconds m_interval;
    Store m_store;
    Drop m_drop;
    Clock m_clock;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reading = false;
    bool m_pending = false; // a position not yet written
    bool m_writing = false;
    bool m_stopping = false;
    bool m_written = false; // a position of this reading was written
    bool m_now = false; // the pending position is written without waiting for the interval
    ReadingPosition m_latest;
    std::chrono::steady_clock::time_point m_lastWrite {};
    std::thread m_writer;
};
