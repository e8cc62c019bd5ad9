// The input is the poll-folder list file. Its lines are read on their own and
// then polled, with a few watched folders in place.
#include "Files.h"
#include "FuzzDevice.h"
#include "JobQueue.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Written for every input: a document that is read is archived and leaves its
    // folder (the archive is emptied, or its numbered copies would pile up).
    std::error_code ec;
    std::filesystem::remove_all(fuzzdevice::Host("/Data/KVPollingOut"), ec);
    fuzzdevice::Write("/Storage Card/In/a.b.txt", "x", 1);
    fuzzdevice::Write("/Storage Card/In2/report.txt", "Bericht", 7);
    fuzzdevice::Write("/Storage Card/In3/Seite.html", "<br>", 4);
    fuzzdevice::Write("/Korvex-GMBH/Quillon/NarrelPollDir.DAT", data, size);

    platform::CDeviceFile file;
    if (!file.Open(u"\\Korvex-GMBH\\Quillon\\NarrelPollDir.DAT", platform::CDeviceFile::Mode::Read))
        std::abort();
    size_t total = 0;
    std::string line;
    while (!CJobQueue::ReadListLine(file, line)) {
        if (line.find('\n') != std::string::npos)
            std::abort();
        total += line.size() + 1;
    }
    if (total > size + 1)
        std::abort();
    file.Close();

    CJobQueue queue([] { return JobQueueSettings { u"\\Data\\", 1 }; });
    if (queue.PollForJobs()) {
        JobRecord job;
        if (queue.JobCount() != 1 || queue.SelectNextJob() != 0 || !queue.CopyCurrentJob(job)
            || job.type != JobTypePollFolder || JobField(job.folder).empty() || JobField(job.folder).back() != u'\\')
            std::abort();
        (void)queue.ReadCurrentText();
        queue.FinishCurrentJob();
    }
    return 0;
}
