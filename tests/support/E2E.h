// Helpers for end-to-end tests of the built or installed suite: starting
// programs with a device root of their own, recording the private sound
// server's null sink, looking for windows and answering them as a person would
// (xdotool), and waiting for files.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

// The build tree's bin folder (NARREL_BUILD_DIR/bin) and source folder.
std::filesystem::path BinDir();
std::filesystem::path SourceDir();

// True when a display and the private sound server of the test command are there.
bool HaveDisplay();
bool HaveSoundServer();

// What a whole test program needs of the test command's environment.
enum Needs : unsigned {
    NeedsDisplay = 1,
    NeedsSoundServer = 2,
};
// Registers a check that runs before the program's first test: when something
// it needs is missing, the program says so and ends with NARREL_SKIP_CODE,
// which CTest reports as skipped (a skipped program never shows as passed);
// where every test must run (testrun::EveryTestMustRun) it fails instead.
// A program that needs the sound server gets a null sink of its own, the
// default sink of the programs it starts and the one CRecorder records, so
// recording programs may run side by side. Returns true, so a program registers it at namespace scope:
//     const bool g_needs = e2e::SkipProgramUnless(e2e::NeedsDisplay | e2e::NeedsSoundServer);
bool SkipProgramUnless(unsigned needs);

// A started program, killed when the object goes.
class CProgram
{
public:
    CProgram() = default;
    CProgram(const std::filesystem::path &program, const std::vector<std::string> &args = {});
    ~CProgram();
    CProgram(CProgram &&other) noexcept;
    CProgram &operator=(CProgram &&other) noexcept;
    int Pid() const { return m_pid; }
    bool Running();
    // Sends a signal and waits for the exit; true when it ended.
    bool Stop(int signal = 15, std::chrono::milliseconds wait = std::chrono::seconds(5));
    // Waits for the exit; its code, or -1 when it did not end in time.
    int Wait(std::chrono::milliseconds timeout);

private:
    int m_pid = -1;
    int m_status = 0;
    bool m_exited = false;
};

// Runs a program to its end; its exit code, standard output in *output.
int Run(const std::filesystem::path &program, const std::vector<std::string> &args, std::string *output = nullptr);

// Records the null sink's monitor (mono, 16 bit, 22050 Hz) while it lives: the
// program's own sink (SkipProgramUnless), else the test command's shared one. With
// NARREL_KEEP_RECORDING=FILE the raw samples are kept there for a look.
class CRecorder
{
public:
    static constexpr int Rate = 22050;
    CRecorder();
    ~CRecorder();
    // Stops the recording and returns its samples.
    std::vector<int16_t> Stop();
    // Seconds since the recording started.
    double Elapsed() const;
    // The samples recorded so far, while the recording goes on.
    std::vector<int16_t> Samples() const;
    // Waits until the recording holds `seconds` of sound in all (SoundSeconds);
    // false when the timeout passes first.
    bool WaitForSound(double seconds, std::chrono::milliseconds timeout, int threshold = 500) const;
    // Waits until the last `seconds` of the recording are silent, with at least
    // that much recorded; false when the timeout passes first.
    bool WaitForSilence(double seconds, std::chrono::milliseconds timeout, int threshold = 500) const;

private:
    std::filesystem::path m_file;
    CProgram m_parec;
    CProgram m_silence;
    std::chrono::steady_clock::time_point m_start;
};

// Seconds of sound (20 ms windows whose peak is above the threshold).
double SoundSeconds(const std::vector<int16_t> &samples, int threshold = 500);
// End of the last 20 ms window with sound before `to` seconds; -1 when there is none.
double LastSoundBefore(const std::vector<int16_t> &samples, double to, int threshold = 500);

// Waits until the condition holds; false after the timeout.
bool WaitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout,
    std::chrono::milliseconds step = std::chrono::milliseconds(100));

// xdotool: the first visible window whose name matches the pattern (a regular
// expression), 0 when there is none.
unsigned long FindWindow(const std::string &namePattern);
bool WaitForWindow(const std::string &namePattern, std::chrono::milliseconds timeout, unsigned long *window = nullptr);
// The service's one visible window of a real size (its start-up notice or its
// Cancel window), 0 when it shows none.
unsigned long ServiceWindow();
// Waits until the service's start-up notice has shown and gone again, so its
// job pickup runs; false when that does not happen within the timeout.
bool WaitForStartupNotice(std::chrono::milliseconds timeout);
// Clicks at a point relative to the window's top-left corner, as a person would.
void ClickInWindow(unsigned long window, int x, int y);
// Activates the window and types keys (xdotool key names, e.g. "Escape", "Return").
void KeyInWindow(unsigned long window, const std::string &keys);
void TypeInWindow(unsigned long window, const std::string &text);
// The window's geometry on the screen.
bool WindowGeometry(unsigned long window, int &x, int &y, int &width, int &height);
// A screenshot of the whole screen as PNG (ImageMagick's import).
bool Screenshot(const std::filesystem::path &png);

} // namespace e2e
