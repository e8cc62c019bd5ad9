// CMediaPlayer: the reading aloud as a media player of the desktop's session
// bus (MPRIS, org.mpris.MediaPlayer2), so media keys, the desktop's sound
// applet and phone remotes steer it without anything of ours. The bus name is
// org.mpris.MediaPlayer2.narrel; where another device's service holds it, the
// name of this device root's hash is taken (org.mpris.MediaPlayer2.narrel.
// device_<hash>).
//
// Play, Pause and PlayPause pause and resume, Next and Previous go by
// sentence, Stop stops the reading as the Cancel button does. Metadata names
// the document (xesam:title) and its length in sentences (mpris:length: one
// second per sentence, as Position counts); Rate is the speed (1.0 at speed
// 100) and can be set. Without a session bus there is no player.
//
// Lives on the GUI thread; Update may be called from any thread.
#pragma once

#include "ReadingControls.h"

#include <QDBusVirtualObject>
#include <QString>

#include <functional>
#include <mutex>

class CMediaPlayer final : public QDBusVirtualObject
{
public:
    // stop: stops the reading as the Cancel button does.
    CMediaPlayer(CReadingControls &controls, std::function<void()> stop);
    ~CMediaPlayer() override;
    // True when the player is on the session bus.
    bool Publish();
    QString BusName() const { return m_busName; }
    // The reading changed: the properties are told to the bus.
    void Update(const ReadingState &state);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    QVariantMap Properties(const QString &interface) const;
    void Command(ReadingCommand command);

    CReadingControls &m_controls;
    std::function<void()> m_stop;
    QString m_busName;
    bool m_published = false;
    mutable std::mutex m_mutex;
    ReadingState m_state; // as last told
};

// "org.mpris.MediaPlayer2.narrel" and the name of this device root's hash.
QString MediaPlayerBusName(bool withDeviceHash);
