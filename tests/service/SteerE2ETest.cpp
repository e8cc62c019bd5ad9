// Steering a reading end to end: a document of 20 sentences read aloud by the
// service is moved on three sentences by narrel-control, back one by the
// desktop's media controls (MPRIS on the test environment's private session
// bus; where another service of the test command holds the plain name, the
// one with the device root's hash), paused by narrel-control and resumed by the media controls' PlayPause.
// The sentence being read is followed through the player's Position (one
// second per sentence) and the recording of the sound server shows speech,
// silence during the pause, and speech again. Then the player's Seek and
// SetPosition move it, and the global keys (grabbed for real on the test
// display; the only test that grabs them) move, pause, resume and speed it.
// A second document of clauses ended by ';' and ':' is counted as the
// engine's jumps count it.
#include "E2E.h"
#include "ServiceDevice.h"
#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>

using namespace std::chrono_literals;

namespace {

[[maybe_unused]] const bool g_needs = e2e::SkipProgramUnless(e2e::NeedsDisplay | e2e::NeedsSoundServer);

// The player of this test's service: org.mpris.MediaPlayer2.narrel, or the
// name with its device root's hash where another service on the bus has that.
std::string g_busName = "org.mpris.MediaPlayer2.narrel";

// dbus-send to a player; its printed reply.
std::string Call(const std::string &busName, const std::string &method, const std::vector<std::string> &args = {})
{
    std::vector<std::string> all { "--session", "--print-reply", "--dest=" + busName, "/org/mpris/MediaPlayer2",
        method };
    all.insert(all.end(), args.begin(), args.end());
    std::string output;
    if (e2e::Run("/usr/bin/dbus-send", all, &output) != 0)
        return {};
    return output;
}

std::string PlayerCall(const std::string &method, const std::vector<std::string> &args = {})
{
    return Call(g_busName, method, args);
}

// Finds the player of the suite that reads the document of this name.
bool FindPlayerReading(const std::string &document)
{
    return e2e::WaitFor(
        [&] {
            std::string names;
            e2e::Run("/usr/bin/dbus-send",
                { "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                    "org.freedesktop.DBus.ListNames" },
                &names);
            static const std::regex player("\"(org\\.mpris\\.MediaPlayer2\\.narrel(\\.device_[0-9a-f]+)?)\"");
            for (auto it = std::sregex_iterator(names.begin(), names.end(), player); it != std::sregex_iterator();
                 ++it) {
                const std::string name = (*it)[1];
                if (Call(name, "org.freedesktop.DBus.Properties.Get",
                        { "string:org.mpris.MediaPlayer2.Player", "string:Metadata" })
                        .find(document)
                    != std::string::npos) {
                    g_busName = name;
                    return true;
                }
            }
            return false;
        },
        60s, 100ms);
}

std::string PlayerProperty(const std::string &name)
{
    return PlayerCall(
        "org.freedesktop.DBus.Properties.Get", { "string:org.mpris.MediaPlayer2.Player", "string:" + name });
}

// The sentence being read (0 for the first), from the player's Position.
std::optional<long> Sentence()
{
    static const std::regex number("int64 (-?[0-9]+)");
    std::smatch match;
    const std::string reply = PlayerProperty("Position");
    if (!std::regex_search(reply, match, number))
        return std::nullopt;
    return std::stol(match[1]) / 1000000;
}

// The sentences seen while waiting for `target`, the repeats dropped.
bool WaitForSentence(long target, std::vector<long> &seen, std::chrono::milliseconds timeout = 20s)
{
    return e2e::WaitFor(
        [&] {
            const auto now = Sentence();
            if (now && (seen.empty() || seen.back() != *now))
                seen.push_back(*now);
            return now && *now == target;
        },
        timeout, 20ms);
}

int Control(const std::string &command)
{
    return e2e::Run(e2e::BinDir() / "narrel-control", { command });
}

TEST(SteerE2E, CommandAndMediaControlsMoveAndPauseTheReading)
{
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_FAIL() << "the test environment's session bus is missing";
    SettingsRecord r;
    r.ValSpeak = settings::DefaultValSpeak;
    settings::speak::readWithoutAsking.Set(r.ValSpeak, 1);
    e2e::CServiceDevice device({ "GER_W" }, r);
    ASSERT_TRUE(device.Ready());
    // The global keys at their defaults, grabbed on the test display (the
    // test command switches them off everywhere else).
    for (const auto &[name, key] :
        std::vector<std::pair<std::string, std::string>> { { "PreviousKey", "Ctrl+Alt+Shift+Left" },
            { "NextKey", "Ctrl+Alt+Shift+Right" }, { "PauseKey", "Ctrl+Alt+Shift+P" },
            { "FasterKey", "Ctrl+Alt+Shift+Up" }, { "SlowerKey", "Ctrl+Alt+Shift+Down" } })
        ASSERT_EQ(
            e2e::Run(e2e::BinDir() / "narrel-reg", { "set", "SOFTWARE\\Korvex-GMBH\\Narrel", name, "sz", key }), 0);
    ASSERT_TRUE(device.StartService(0.25));
    EXPECT_EQ(Control("next"), 1) << "nothing is read yet";

    std::string text;
    for (int i = 1; i <= 20; ++i)
        text += "Dies ist der Satz Nummer " + std::to_string(i) + " des Dokuments und er dauert eine Weile. ";
    e2e::CRecorder recorder;
    device.Drop("steer.txt", text);
    // The player names the document (and is found by it: other services of
    // the test command may be on the same bus).
    ASSERT_TRUE(FindPlayerReading("STEER.TXT"));
    std::vector<long> seen;
    ASSERT_TRUE(WaitForSentence(1, seen, 60s)) << "the second sentence is read";
    ASSERT_TRUE(recorder.WaitForSound(1.0, 10s));

    // Media tools see it.
    EXPECT_NE(PlayerProperty("PlaybackStatus").find("Playing"), std::string::npos);
    std::string players;
    e2e::Run("/usr/bin/playerctl", { "--list-all" }, &players);
    EXPECT_NE(players.find("narrel"), std::string::npos) << players;

    // Three on by the command, and at once one back by the media controls:
    // within the first second of a sentence, "previous" goes to the one before.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Control("next"), 0);
    EXPECT_FALSE(PlayerCall("org.mpris.MediaPlayer2.Player.Previous").empty());
    ASSERT_TRUE(WaitForSentence(3, seen));

    ASSERT_EQ(Control("pause"), 0);
    EXPECT_TRUE(e2e::WaitFor([] { return PlayerProperty("PlaybackStatus").find("Paused") != std::string::npos; }, 5s));
    EXPECT_TRUE(recorder.WaitForSilence(1.0, 5s)) << "silent while paused";
    const double pausedAt = recorder.Elapsed();
    EXPECT_EQ(Sentence(), 3) << "the place is kept";

    EXPECT_FALSE(PlayerCall("org.mpris.MediaPlayer2.Player.PlayPause").empty());
    EXPECT_TRUE(recorder.WaitForSound(e2e::SoundSeconds(recorder.Samples()) + 1.0, 10s)) << "speaking again";
    ASSERT_TRUE(WaitForSentence(4, seen));
    const std::vector<int16_t> samples = recorder.Stop();
    EXPECT_GT(e2e::LastSoundBefore(samples, samples.size() / double(e2e::CRecorder::Rate)), pausedAt);

    // In order: the second sentence, the jumps (the sentences between them
    // heard for a moment or not at all, as the commands come), the one before
    // the target, and the reading going on from there. A lost "next" or an
    // ignored "previous" ends elsewhere.
    std::printf("sentences seen: ");
    for (long s : seen)
        std::printf("%ld ", s + 1);
    std::printf("\n");
    ASSERT_GE(seen.size(), 3u);
    const std::vector<long> tail(seen.end() - 2, seen.end());
    EXPECT_EQ(tail, (std::vector<long> { 3, 4 }));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 1);
    const auto afterSecond = std::find(seen.begin(), seen.end(), 1);
    EXPECT_TRUE(std::all_of(afterSecond + 1, seen.end(), [](long s) { return s >= 2 && s <= 4; }));

    // The global keys, pressed as a person would, and the media controls'
    // Seek and SetPosition (Position counts sentences from 0). The moves are made while paused, so the reading
    // does not get there by itself.
    auto press = [](const char *keys) { e2e::Run("/usr/bin/xdotool", { "key", "--clearmodifiers", keys }); };
    press("ctrl+alt+shift+p");
    EXPECT_TRUE(e2e::WaitFor([] { return PlayerProperty("PlaybackStatus").find("Paused") != std::string::npos; }, 5s))
        << "paused by the key";
    std::vector<long> moved;
    const std::optional<long> before = Sentence();
    ASSERT_TRUE(before);
    // Seek as a media tool makes it: two seconds on.
    const std::string player = g_busName.substr(std::string("org.mpris.MediaPlayer2.").size());
    EXPECT_EQ(e2e::Run("/usr/bin/playerctl", { "--player=" + player, "position", "2+" }), 0);
    EXPECT_TRUE(WaitForSentence(*before + 2, moved)) << "two on from " << *before + 1;
    EXPECT_FALSE(
        PlayerCall("org.mpris.MediaPlayer2.Player.SetPosition", { "objpath:/org/narrel/reading", "int64:9000000" })
            .empty());
    EXPECT_TRUE(WaitForSentence(9, moved)) << "the tenth sentence";
    EXPECT_FALSE(
        PlayerCall("org.mpris.MediaPlayer2.Player.SetPosition", { "objpath:/other/track", "int64:0" }).empty());
    press("ctrl+alt+shift+Right");
    EXPECT_TRUE(WaitForSentence(10, moved)) << "the eleventh sentence by the key";
    EXPECT_EQ(Sentence(), 10) << "a wrong track id is ignored";
    // Just jumped to, so not yet a second of it heard: the one before.
    press("ctrl+alt+shift+Left");
    EXPECT_TRUE(WaitForSentence(9, moved)) << "the tenth sentence again by the key";
    EXPECT_NE(PlayerProperty("PlaybackStatus").find("Paused"), std::string::npos) << "still paused";
    press("ctrl+alt+shift+p");
    EXPECT_TRUE(e2e::WaitFor([] { return PlayerProperty("PlaybackStatus").find("Playing") != std::string::npos; }, 5s))
        << "resumed by the key";
    // Held down for a while, as people who press keys with difficulty often
    // do: one step, not one for each of the display's repeats.
    e2e::Run("/usr/bin/xdotool",
        { "keydown", "--clearmodifiers", "ctrl+alt+shift+Up", "sleep", "1.5", "keyup", "ctrl+alt+shift+Up" });
    EXPECT_TRUE(e2e::WaitFor([] { return PlayerProperty("Rate").find("double 1.1") != std::string::npos; }, 5s))
        << PlayerProperty("Rate");
    press("ctrl+alt+shift+Down");
    EXPECT_TRUE(e2e::WaitFor([] { return PlayerProperty("Rate").find("double 1\n") != std::string::npos; }, 5s))
        << PlayerProperty("Rate");
    // Back while playing: the way from the top is gone silently and the
    // reading plays on from the third sentence.
    EXPECT_FALSE(
        PlayerCall("org.mpris.MediaPlayer2.Player.SetPosition", { "objpath:/org/narrel/reading", "int64:2000000" })
            .empty());
    EXPECT_TRUE(WaitForSentence(2, moved)) << "the third sentence";
    EXPECT_NE(PlayerProperty("PlaybackStatus").find("Playing"), std::string::npos);
    std::printf("sentences moved to: ");
    for (long s : moved)
        std::printf("%ld ", s + 1);
    std::printf("\n");
    EXPECT_EQ(e2e::Run(e2e::BinDir() / "narrel-stop", {}), 0);

    // Clauses ended by ';' and ':' are sentences of the engine's jumps, and so
    // of the Position and the length: five "next" are five of them.
    std::string clauses;
    for (int i = 1; i <= 6; ++i)
        clauses += "Teil " + std::to_string(i) + " beginnt hier; er geht weiter: und er endet nun. ";
    device.Drop("clauses.txt", clauses);
    ASSERT_TRUE(FindPlayerReading("CLAUSES.TXT"));
    EXPECT_NE(PlayerProperty("Metadata").find("int64 18000000"), std::string::npos) << PlayerProperty("Metadata");
    std::vector<long> clausesSeen;
    ASSERT_TRUE(WaitForSentence(1, clausesSeen, 60s));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Control("next"), 0);
    EXPECT_TRUE(WaitForSentence(6, clausesSeen)) << "the seventh clause";
    EXPECT_EQ(e2e::Run(e2e::BinDir() / "narrel-stop", {}), 0);

    // A sentence of more than 400 bytes is cut by the engine at a blank, and
    // so counts as two: with the short one after it, three.
    std::string longSentence = "Ein sehr langer Satz";
    while (longSentence.size() < 420)
        longSentence += " mit noch einem Wort";
    device.Drop("long.txt", longSentence + ". Kurz danach.");
    ASSERT_TRUE(FindPlayerReading("LONG.TXT"));
    EXPECT_NE(PlayerProperty("Metadata").find("int64 3000000"), std::string::npos) << PlayerProperty("Metadata");
    EXPECT_EQ(e2e::Run(e2e::BinDir() / "narrel-stop", {}), 0);
}

} // namespace
