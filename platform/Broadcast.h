// Broadcast of a window message to every listening shell program of the same
// device root, through a folder of Unix datagram sockets "broadcast/" in the
// device root (one socket per listener).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// The suite's own message: stop the reading in progress, as the Cancel button
// does (sent by the stop command, acted on by the service).
inline constexpr uint32_t StopReadingMessage = 0x8000 + 0x4E53;
// Steer the reading in progress (sent by the control command, acted on by the
// service); wParam: the command's number (the service's ReadingCommand).
inline constexpr uint32_t ControlReadingMessage = 0x8000 + 0x4E43;
// The service's heartbeat (wParam: the same seconds it saves as ValAlive,
// lParam: its process id), sent beside the registry value: a datagram needs no
// free space, so a full disk cannot make a living service look dead to the
// monitor. Every other listener ignores it.
inline constexpr uint32_t HeartbeatMessage = 0x8000 + 0x4E48;
// Keys were pressed in a window of the sender (the configuration program, at
// most twice a second while the user types): the service's ask dialog then
// appears without taking the focus. lParam: the sender's process id.
inline constexpr uint32_t KeysPressedMessage = 0x8000 + 0x4E4B;
// A document was handed to the service to be taken up at once (the selection
// read aloud): its pickup loop looks for jobs now instead of after its wait.
inline constexpr uint32_t DocumentHandedOverMessage = 0x8000 + 0x4E44;
// Messages of the suite's programs to each other (their window message numbers).
// The settings in the registry were saved (wParam 0; the setup hooks' Today
// reload carries a wParam of its own).
inline constexpr uint32_t BroadcastSettingChange = 0x001A;
// A text was handed over on the clipboard channel.
inline constexpr uint32_t BroadcastClipboardUpdate = 0x031D;

struct BroadcastMessage
{
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
};

// Sends the message to every listener; stale sockets of dead listeners are removed.
// Returns the number of listeners reached.
int Broadcast(const BroadcastMessage &message);

// Sends the message as Broadcast does and waits until every listener reached
// has acknowledged it, or `wait` has passed. `answers` gets the answers of the
// listeners that answer it (an answering listener, below); the others only
// acknowledge. Returns the number of listeners reached.
int BroadcastAndCollect(const BroadcastMessage &message, std::vector<int64_t> &answers, std::chrono::milliseconds wait);

// What an answering listener makes of a message: its answer to a sender that
// collects answers, or nothing.
using BroadcastAnswer = std::function<std::optional<int64_t>(const BroadcastMessage &)>;
struct AnsweringListener
{
};

// Receives broadcasts on a thread of its own while it lives; the callback runs on that thread.
class CBroadcastListener
{
public:
    explicit CBroadcastListener(std::function<void(const BroadcastMessage &)> callback);
    // A listener whose callback answers: CBroadcastListener(AnsweringListener {}, answer).
    CBroadcastListener(AnsweringListener, BroadcastAnswer callback);
    ~CBroadcastListener();
    CBroadcastListener(const CBroadcastListener &) = delete;
    CBroadcastListener &operator=(const CBroadcastListener &) = delete;
    bool IsListening() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
