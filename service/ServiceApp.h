// CServiceApp: the speech service. InitInstance prepares the process, starts
// the clipboard reader and the heartbeat, shows the start-up notice and hands
// the job pickup loop to a thread of its own; the main thread then serves the
// windows (the wait dialog, the ask dialog, message boxes) for ever.
#pragma once

#include "ClipboardReader.h"
#include "JobWorkerThread.h"
#include "MediaPlayer.h"
#include "ReadingControls.h"
#include "SelectionKey.h"
#include "ServiceState.h"
#include "ServiceThreads.h"
#include "StopControls.h"

#include "Broadcast.h"
#include "InstanceLock.h"
#include "ReadingPosition.h"

#include <atomic>
#include <memory>

class CWaitDialog;
class CServiceDialogs;
class CKeyActivity;
class QObject;

class CServiceApp
{
public:
    CServiceApp();
    ~CServiceApp();
    // Start-up. False when another service runs on this device already: the
    // program then ends at once. Otherwise the caller runs the event loop.
    bool InitInstance();

private:
    // The steps of InitInstance, in its order.
    bool TakeInstanceLock();
    void SteerReadings();
    void ListenToBroadcasts();
    void KeepReadingPositions();
    void CreateThreads();
    bool PrepareReading();
    void ClearBusyFlag();
    void OpenWaitDialog();
    void StartPickup(bool readingDisabled);

    void AbortJob();
    void ShowStartupMessage(uint32_t language, const char16_t *de, const char16_t *en);

    CServiceState m_state;
    CJobQueue m_queue;
    // Key presses in the suite's windows, heard by the listener and the key
    // watch and read by the ask dialog; outlives every thread.
    std::unique_ptr<CKeyActivity> m_keys;
    std::unique_ptr<CReadingControls> m_controls;
    std::unique_ptr<platform::CInstanceLock> m_instance;
    std::unique_ptr<CClipboardReader> m_clipboardReader;
    std::unique_ptr<CHeartbeatThread> m_heartbeat;
    std::unique_ptr<CKeepAwakeThread> m_keepAwake;
    std::unique_ptr<CJobWorkerThread> m_jobWorker;
    std::unique_ptr<CJobPickup> m_pickup;
    std::unique_ptr<CPickupThread> m_pickupThread;
    std::unique_ptr<CServiceDialogs> m_dialogs;
    std::unique_ptr<CPositionKeeper> m_positions;
    std::unique_ptr<QObject> m_keyWatch;
    // The wait dialog as the broadcast listener's thread sees it: none until it is open.
    std::atomic<CWaitDialog *> m_stopTarget { nullptr };
    std::unique_ptr<platform::CBroadcastListener> m_listener;
    CWaitDialog *m_waitDialog = nullptr; // lives as long as the process
    std::unique_ptr<CStopControls> m_stopControls;
    std::unique_ptr<CSelectionKey> m_selectionKey;
    std::unique_ptr<CMediaPlayer> m_mediaPlayer;
};
