// The reading as a media player of the session bus (see MediaPlayer.h).
#include "MediaPlayer.h"

#include "Device.h"
#include "WideText.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <QMetaObject>

#include <algorithm>
#include <functional>

Q_LOGGING_CATEGORY(lcMediaPlayer, "narrel.service.mpris")

namespace {

const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kIntrospectable = QStringLiteral("org.freedesktop.DBus.Introspectable");
constexpr qint64 kMicrosecondsPerSentence = 1000000;

const char kIntrospection[] = R"(
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
    <method name="SetPosition"><arg name="TrackId" type="o" direction="in"/><arg name="Position" type="x" direction="in"/></method>
    <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="read"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg name="interface" type="s" direction="in"/><arg name="property" type="s" direction="in"/><arg name="value" type="v" direction="out"/></method>
    <method name="GetAll"><arg name="interface" type="s" direction="in"/><arg name="properties" type="a{sv}" direction="out"/></method>
    <method name="Set"><arg name="interface" type="s" direction="in"/><arg name="property" type="s" direction="in"/><arg name="value" type="v" direction="in"/></method>
    <signal name="PropertiesChanged"><arg name="interface" type="s"/><arg name="changed" type="a{sv}"/><arg name="invalidated" type="as"/></signal>
  </interface>
)";

} // namespace

int SeekSentences(qint64 offsetMicroseconds)
{
    if (offsetMicroseconds == 0)
        return 0;
    // The magnitude rounded to the nearest second, without overflowing at the type's edge.
    const quint64 magnitude = offsetMicroseconds > 0 ? static_cast<quint64>(offsetMicroseconds)
                                                     : static_cast<quint64>(-(offsetMicroseconds + 1)) + 1;
    quint64 sentences = magnitude / kMicrosecondsPerSentence
        + (magnitude % kMicrosecondsPerSentence >= kMicrosecondsPerSentence / 2 ? 1 : 0);
    sentences = std::clamp<quint64>(sentences, 1, 1 << 30);
    return offsetMicroseconds > 0 ? static_cast<int>(sentences) : -static_cast<int>(sentences);
}

QString MediaPlayerBusName(bool withDeviceHash)
{
    QString name = QStringLiteral("org.mpris.MediaPlayer2.narrel");
    if (withDeviceHash) {
        const std::string root = platform::DeviceRoot().string();
        const size_t hash = std::hash<std::string> {}(root);
        name += QStringLiteral(".device_") + QString::number(static_cast<quint32>(hash ^ (hash >> 32)), 16);
    }
    return name;
}

CMediaPlayer::CMediaPlayer(CReadingControls &controls, std::function<void()> stop)
    : m_controls(controls)
    , m_stop(std::move(stop))
    , m_state(controls.State())
{ }

CMediaPlayer::~CMediaPlayer()
{
    if (!m_published)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(kPath);
    bus.unregisterService(m_busName);
}

bool CMediaPlayer::Publish()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcMediaPlayer) << "no session bus: the reading is not offered to the desktop's media controls";
        return false;
    }
    if (!bus.registerVirtualObject(kPath, this, QDBusConnection::SingleNode)) {
        qCWarning(lcMediaPlayer) << "the media player cannot be registered:" << bus.lastError().message();
        return false;
    }
    for (bool withHash : { false, true }) {
        const QString name = MediaPlayerBusName(withHash);
        // Not queued behind another device's service: that one keeps its name.
        const auto reply = bus.interface()->registerService(
            name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            m_busName = name;
            m_published = true;
            qCInfo(lcMediaPlayer) << "media player on the session bus as" << name;
            return true;
        }
    }
    bus.unregisterObject(kPath);
    qCWarning(lcMediaPlayer) << "no bus name for the media player";
    return false;
}

void CMediaPlayer::Update(const ReadingState &state)
{
    bool seeked = false;
    {
        std::lock_guard lock(m_mutex);
        m_state = state;
        if (m_seekTarget != 0 && (!state.reading || state.progress.sentence == m_seekTarget)) {
            seeked = state.reading;
            m_seekTarget = 0;
        }
    }
    if (!m_published)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kProperties, QStringLiteral("PropertiesChanged"));
    signal << kPlayer << Properties(kPlayer) << QStringList {};
    QDBusConnection::sessionBus().send(signal);
    if (seeked) {
        QDBusMessage moved = QDBusMessage::createSignal(kPath, kPlayer, QStringLiteral("Seeked"));
        moved << static_cast<qint64>(std::max(state.progress.sentence - 1, 0)) * kMicrosecondsPerSentence;
        QDBusConnection::sessionBus().send(moved);
    }
}

void CMediaPlayer::Moved(int sentence)
{
    if (sentence <= 0)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_seekTarget = sentence;
    }
    // Already there (a reading that shows the target at once): told now.
    Update(m_controls.State());
}

QVariantMap CMediaPlayer::Properties(const QString &interface) const
{
    ReadingState state;
    {
        std::lock_guard lock(m_mutex);
        state = m_state;
    }
    QVariantMap properties;
    if (interface == kRoot) {
        properties[QStringLiteral("CanQuit")] = false;
        properties[QStringLiteral("CanRaise")] = false;
        properties[QStringLiteral("HasTrackList")] = false;
        properties[QStringLiteral("Identity")] = QStringLiteral("Narrel");
        properties[QStringLiteral("SupportedUriSchemes")] = QStringList {};
        properties[QStringLiteral("SupportedMimeTypes")] = QStringList {};
    } else if (interface == kPlayer) {
        const QString status = !state.reading ? QStringLiteral("Stopped")
            : state.paused                    ? QStringLiteral("Paused")
                                              : QStringLiteral("Playing");
        properties[QStringLiteral("PlaybackStatus")] = status;
        properties[QStringLiteral("Rate")] = state.reading ? state.speed / 100.0 : 1.0;
        QVariantMap metadata;
        metadata[QStringLiteral("mpris:trackid")] = QVariant::fromValue(
            QDBusObjectPath(state.reading ? QString::fromLatin1(MediaPlayerTrackId)
                                          : QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack")));
        if (state.reading) {
            metadata[QStringLiteral("xesam:title")] = QString::fromStdU16String(state.progress.name);
            metadata[QStringLiteral("mpris:length")]
                = static_cast<qint64>(state.progress.sentences) * kMicrosecondsPerSentence;
        }
        properties[QStringLiteral("Metadata")] = metadata;
        properties[QStringLiteral("Volume")] = 1.0;
        properties[QStringLiteral("Position")]
            = static_cast<qint64>(std::max(state.progress.sentence - 1, 0)) * kMicrosecondsPerSentence;
        properties[QStringLiteral("MinimumRate")] = MinSpeed / 100.0;
        properties[QStringLiteral("MaximumRate")] = MaxSpeed / 100.0;
        properties[QStringLiteral("CanGoNext")] = state.reading;
        properties[QStringLiteral("CanGoPrevious")] = state.reading;
        properties[QStringLiteral("CanPlay")] = state.reading;
        properties[QStringLiteral("CanPause")] = state.reading;
        properties[QStringLiteral("CanSeek")] = state.reading;
        properties[QStringLiteral("CanControl")] = true;
    }
    return properties;
}

void CMediaPlayer::Command(ReadingCommand command)
{
    m_controls.Command(command);
}

QString CMediaPlayer::introspect(const QString &) const
{
    return QString::fromLatin1(kIntrospection);
}

bool CMediaPlayer::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString interface = message.interface();
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    auto reply = [&](const QList<QVariant> &values = {}) {
        QDBusMessage answer = message.createReply(values);
        connection.send(answer);
        return true;
    };
    auto fail = [&](const QString &error, const QString &text) {
        connection.send(message.createErrorReply(error, text));
        return true;
    };
    if (interface == kIntrospectable && member == QStringLiteral("Introspect"))
        return reply({ QStringLiteral("<node>") + introspect(kPath) + QStringLiteral("</node>") });
    if (interface == kProperties) {
        const QString target = args.value(0).toString();
        if (member == QStringLiteral("GetAll"))
            return reply({ Properties(target) });
        if (member == QStringLiteral("Get")) {
            const QVariantMap all = Properties(target);
            const QString name = args.value(1).toString();
            if (!all.contains(name))
                return fail(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"), name);
            return reply({ QVariant::fromValue(QDBusVariant(all.value(name))) });
        }
        if (member == QStringLiteral("Set")) {
            if (target != kPlayer || args.value(1).toString() != QStringLiteral("Rate"))
                return fail(QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"), args.value(1).toString());
            const double rate = args.value(2).value<QDBusVariant>().variant().toDouble();
            // Taken in the controls' steps: as many as the rate asks for.
            const int wanted = static_cast<int>(std::lround(rate * 100.0));
            for (int i = 0; i < 100; ++i) {
                const int speed = static_cast<int>(m_controls.State().speed);
                if (speed == 0 || std::abs(wanted - speed) < static_cast<int>(SpeedStep) / 2 + 1)
                    break;
                if (!m_controls.Command(wanted > speed ? ReadingCommand::Faster : ReadingCommand::Slower))
                    break;
            }
            return reply();
        }
        return false;
    }
    if (interface == kRoot
        || (interface.isEmpty() && (member == QStringLiteral("Raise") || member == QStringLiteral("Quit"))))
        return reply(); // neither raised nor quit: the service runs on
    if (interface == kPlayer || interface.isEmpty()) {
        if (member == QStringLiteral("Next"))
            Command(ReadingCommand::Next);
        else if (member == QStringLiteral("Previous"))
            Command(ReadingCommand::Previous);
        else if (member == QStringLiteral("Pause"))
            Command(ReadingCommand::Pause);
        else if (member == QStringLiteral("Play"))
            Command(ReadingCommand::Resume);
        else if (member == QStringLiteral("PlayPause"))
            Command(ReadingCommand::Toggle);
        else if (member == QStringLiteral("Stop")) {
            if (m_stop)
                m_stop();
        } else if (member == QStringLiteral("Seek")) {
            if (const int sentences = SeekSentences(args.value(0).toLongLong()); sentences != 0)
                Moved(m_controls.MoveBy(sentences));
        } else if (member == QStringLiteral("SetPosition")) {
            // Another track's id (one that ended meanwhile) or a position
            // outside the document is ignored.
            const ReadingState state = m_controls.State();
            const QString track = args.value(0).value<QDBusObjectPath>().path();
            const qint64 position = args.value(1).toLongLong();
            if (state.reading && track == QString::fromLatin1(MediaPlayerTrackId) && position >= 0
                && position < static_cast<qint64>(state.progress.sentences) * kMicrosecondsPerSentence)
                Moved(m_controls.MoveTo(static_cast<int>(position / kMicrosecondsPerSentence) + 1));
        } else if (member != QStringLiteral("OpenUri"))
            return false;
        return reply();
    }
    return false;
}
