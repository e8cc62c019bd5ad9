// narrel-read-selection [--clipboard]: reads the text selected in any program
// aloud through the suite's service (see SelectionHandOver.h). It takes the
// X11 primary selection, or with --clipboard, or when nothing is selected, the
// clipboard. Nothing selected is said aloud ("Keine Auswahl" / "Nothing
// selected", in the dialog language) and shown as a desktop notice; a cut or
// refused selection is shown too. Exit status 0 when the text was handed over.
#include "DesktopNotice.h"
#include "SelectionHandOver.h"

#include "SettingsStore.h"

#include "CodePage.h"
#include "Log.h"

#include "ttsengine.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Texts
{
    const char *nothing, *cut, *refused, *failed;
};
constexpr Texts kGerman = { "Keine Auswahl", "Die Auswahl ist auf 1 MB gekürzt.",
    "Die Auswahl kann nicht vorgelesen werden.", "Die Auswahl kann nicht vorgelesen werden." };
constexpr Texts kEnglish = { "Nothing selected", "The selection is cut to 1 MB.", "The selection cannot be read aloud.",
    "The selection cannot be read aloud." };

// Says a short text with the voice of the dialog language, at the user's speed,
// pitch and volume; the service is not needed for it.
void Say(const char *utf8, const SettingsRecord &record, bool english)
{
    if (record.StrLangPath[0] == 0)
        return;
    const std::string voice
        = platform::UnicodeToAnsi(platform::WString(record.StrLangPath)) + (english ? "ENG_W\\" : "GER_W\\");
    TTS_API api = 0;
    TTS_ENGINE engine = 0;
    TTS_CHANNEL channel = 0;
    if (TTS_InitAPI(&api) != 0 || TTS_StartupEngine(api, voice.c_str(), &engine) != 0)
        return;
    if (TTS_NewFileChannel(api, &engine, "", 0, &channel) == 0) {
        TTS_SetSpeed(api, channel, settings::speak::speedHalf.Get(record.ValSpeak) * 2);
        TTS_SetPitch(api, channel, settings::speak::pitchHalf.Get(record.ValSpeak) * 2);
        TTS_SetVolume(api, channel, settings::speak::volumeHalf.Get(record.ValSpeak) * 2);
        TTS_SynthesizeString(api, channel, platform::Utf8ToAnsi(utf8).c_str());
    }
    TTS_CloseChannel(api, &channel);
    TTS_ShutdownEngine(api);
}

} // namespace

int main(int argc, char **argv)
{
    bool clipboard = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--clipboard") == 0) {
            clipboard = true;
        } else {
            std::fprintf(stderr, "usage: narrel-read-selection [--clipboard]\n");
            return 2;
        }
    }
    // Without any display there is no selection; the command still answers.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QClipboard *board = QGuiApplication::clipboard();
    QString text;
    if (!clipboard && board->supportsSelection())
        text = board->text(QClipboard::Selection);
    if (text.trimmed().isEmpty())
        text = board->text(QClipboard::Clipboard);

    const selection::Outcome outcome = selection::HandOverSelection(text);
    SettingsRecord record {};
    LoadSettings(record);
    LoadDataRoot(record);
    const bool english = settings::speak::dialogLanguage.Get(record.ValSpeak) == 1;
    const Texts &texts = english ? kEnglish : kGerman;
    using Kind = selection::Outcome::Kind;
    std::printf("narrel-read-selection: %s\n", outcome.message.c_str());
    std::fflush(stdout);
    switch (outcome.kind) {
    case Kind::Placed:
        if (outcome.cut) {
            platform::LogEvent("narrel-read-selection: the selection was cut to its first 1 MB");
            ShowDesktopNotice({ texts.cut }, false);
        }
        return 0;
    case Kind::Empty:
        ShowDesktopNotice({ texts.nothing }, true);
        Say(texts.nothing, record, english);
        return 1;
    case Kind::Refused:
    case Kind::Failed:
        platform::LogEvent("narrel-read-selection: " + outcome.message);
        ShowDesktopNotice({ outcome.kind == Kind::Refused ? texts.refused : texts.failed, outcome.message }, true);
        return 1;
    }
    return 1;
}
