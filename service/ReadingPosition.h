// The reading position: which document is being read aloud, in which language,
// and where in its prepared text the sentence being spoken begins. It lives in
// one small file of the home folder, written durably (a temporary file synced
// to the disk and renamed over the old one), so that a reading cut short by a
// kill, a crash, a power loss or a failing sound output goes on at that
// sentence the next time the same, unchanged document is read.
//
// There is one record: the document being read. A reading that ends as the
// user wants it (read to its end, Cancel, NEIN) drops it.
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
};

// The record's text (a header line, then one value per line; the path in UTF-8).
std::string FormatPosition(const ReadingPosition &position);
// Nothing when the text is not a complete record.
std::optional<ReadingPosition> ParsePosition(std::string_view text);

// The record file "NarrelPosition.dat" in the home folder. Save is durable
// when it returns true; Load gives nothing when there is no valid record.
bool SavePosition(const ReadingPosition &position);
std::optional<ReadingPosition> LoadPosition();
void DropPosition();

// Keeps the record of one reading at a time. Begin and End come from the job
// worker; Sentence from the engine's progress callback on the synthesising
// thread, so it only hands the offset over and returns at once. A thread of the
// keeper writes the record: the first position of a reading at once, after
// that at most once per interval, the latest position winning; End(true)
// writes the latest one before it returns, End(false) drops the record.
class CPositionKeeper
{
public:
    using Store = std::function<bool(const ReadingPosition &)>;
    using Drop = std::function<void()>;

    explicit CPositionKeeper(std::chrono::milliseconds interval = std::chrono::seconds(1), Store store = SavePosition,
        Drop drop = DropPosition);
    ~CPositionKeeper();
    CPositionKeeper(const CPositionKeeper &) = delete;
    CPositionKeeper &operator=(const CPositionKeeper &) = delete;

    void Begin(const DocumentIdentity &document, uint32_t language, uint32_t offset);
    void Sentence(uint32_t offset);
    // keep: the reading was cut short by something other than the user.
    void End(bool keep);

private:
    void WriterLoop();

    const std::chrono::milliseconds m_interval;
    Store m_store;
    Drop m_drop;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reading = false;
    bool m_pending = false; // a position not yet written
    bool m_writing = false;
    bool m_stopping = false;
    ReadingPosition m_latest;
    std::chrono::steady_clock::time_point m_lastWrite {};
    std::thread m_writer;
};
