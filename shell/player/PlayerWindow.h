// CPlayerWindow: the media player's small window while a file plays: the file
// name, a progress bar and a Stop button. Playing runs on a thread of its own;
// the window closes itself at the end, on Stop, or when closed from its frame.
// Its font and the Stop button's height follow the dialog scale; each control
// has an accessible name in the dialog language (0 German, else English).
// The window is a dialog (so a screen reader says so); Escape stops as Stop does.
//
// RunPlayer is the whole program: it takes the player's arguments (one: the
// quoted device path of a WAV file), tells the user in a message box when the
// file is missing or cannot be played or there is no sound output, and
// otherwise plays the file with the window shown. Its result is the exit code:
// 0 played (to the end or stopped), 1 no usable file, 2 no sound output.
// GUI thread; needs a QApplication.
#pragma once

#include "WavPlayback.h"

#include <QDialog>
#include <QStringList>

#include <memory>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class CPlayerWindow : public QDialog
{
    Q_OBJECT
public:
    // Plays `playback` into `output`; both stay the caller's and outlive the window.
    CPlayerWindow(
        const QString &fileName, uint32_t dialogLanguage, CWavPlayback &playback, platform::CSampleSink &output);
    ~CPlayerWindow() override;

    // Starts playing; the window closes when it ends.
    void Start();
    bool Finished() const { return m_finished; }

    QPushButton *StopButton() const { return m_stop; }
    QProgressBar *Progress() const { return m_progress; }

signals:
    // Playing has ended and the window is closed.
    void Played();

public slots:
    // Escape: stops, as closing from the frame does.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void UpdateProgress();
    void OnPlayed();

    CWavPlayback &m_playback;
    platform::CSampleSink &m_output;
    QLabel *m_name = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_stop = nullptr;
    QTimer *m_timer = nullptr;
    std::thread m_thread;
    bool m_finished = false;
};

int RunPlayer(const QStringList &arguments);
