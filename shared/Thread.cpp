// Thread objects on std::thread.
#include "Thread.h"

#include <QLoggingCategory>

#include <memory>
#include <system_error>

Q_DECLARE_LOGGING_CATEGORY(lcShared)

CThread::~CThread() = default;

void CThread::OnExit(ThreadStartRecord *) { }

void CThread::Reserved() { }

uint32_t CThread::EntryProcedure(ThreadStartRecord *record)
{
    if (!record)
        return 0;
    CThread *object = record->object;
    if (!object)
        return 1;
    record->result = object->Run(record);
    if (record->object == object)
        object->OnExit(record);
    return 0;
}

bool CThread::Start()
{
    auto record = std::make_unique<ThreadStartRecord>();
    record->object = this;
    try {
        // The thread owns the record from here and deletes it when it ends; it
        // notes its own id, so the record is never touched here once it runs.
        std::thread thread([record = record.get()] {
            std::unique_ptr<ThreadStartRecord> owned(record);
            owned->threadHandle = std::this_thread::get_id();
            EntryProcedure(owned.get());
        });
        record.release();
        thread.detach();
    } catch (const std::system_error &error) {
        qCWarning(lcShared) << "cannot create a thread:" << error.what();
        return false;
    }
    return true;
}
