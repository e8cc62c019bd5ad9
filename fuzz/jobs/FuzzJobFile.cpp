// The input is a job file in the home folder; the queue reads it and every job
// it yields is walked through as the job worker would.
#include "FuzzDevice.h"
#include "JobQueue.h"

#include <cstdint>
#include <cstdlib>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool once = [] {
        fuzzdevice::Write("/Data/NarrelData/DOC.TXT", "Ein Text - mit Zeichen.\r\n\r\n", 27);
        fuzzdevice::Write("/Data/NarrelData/PAGE.HTM", "<p>Seite &amp; &uuml;</p>", 25);
        return true;
    }();
    (void)once;
    fuzzdevice::Write("/Korvex-GMBH/Quillon/input.tdf", data, size);

    CJobQueue queue([] { return JobQueueSettings { u"\\Data\\", 1 }; });
    const bool queued = queue.PollForJobs();
    if (queued != (queue.JobCount() > 0) || queue.JobCount() > (size + JobRecordSize - 1) / JobRecordSize)
        std::abort();
    while (queue.JobCount() > 0) {
        const int index = queue.SelectNextJob();
        JobRecord job;
        if (index < 0 || !queue.CopyCurrentJob(job))
            std::abort();
        if ((job.type != JobTypeRead && job.type != JobTypeConvert) || JobField(job.folder).empty()
            || JobField(job.baseName).empty())
            std::abort();
        platform::WString name;
        queue.JobFileName(name, true);
        queue.JobFileName(name, false);
        queue.SetCurrentLanguage(2);
        (void)queue.ReadCurrentText();
        queue.FinishCurrentJob();
    }

    // A file the queue could not take is set aside; clear it for the next input.
    std::error_code ec;
    fs::remove(fuzzdevice::Host("/Korvex-GMBH/Quillon/input.tdf"), ec);
    fs::remove(fuzzdevice::Host("/Korvex-GMBH/Quillon/input.tdf.bad"), ec);
    return 0;
}
