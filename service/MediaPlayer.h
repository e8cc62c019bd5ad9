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
// 100) and can be set. Position is the sentence being read: (sentence - 1)
// seconds. Seek moves by whole sentences, an offset rounded to the nearest
// second and at least one sentence for any offset but 0 (back for a negative
// one, never before the first nor past the last sentence); SetPosition goes to
// the sentence of its position when its track id is the reading's (another,
// or a position outside the document, is ignored). Both move the reading as
// Next and Previous do, and Seeked tells the new position once the reading
// is there. Without a session bus there is no player.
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
    // A move by Seek or SetPosition to this sentence: Seeked is sent once it is read.
    void Moved(int sentence);

    CReadingControls &m_controls;
    std::function<void()> m_stop;
    QString m_busName;
    bool m_published = false;
    mutable std::mutex m_mutex;
    ReadingState m_state; // as last told
    int m_seekTarget = 0; // the sentence a seek goes to, 0 for none
};

// The track id of the reading in Metadata, which SetPosition must name.
inline constexpr char MediaPlayerTrackId[] = "/org/narrel/reading";
// Whole sentences an MPRIS Seek offset (microseconds, one second per
// sentence) moves by: rounded to the nearest, at least one for any offset but 0.
int SeekSentences(qint64 offsetMicroseconds);

// "org.mpris.MediaPlayer2.narrel" and the name of this device root's hash.
QString MediaPlayerBusName(bool withDeviceHash);
