#!/usr/bin/python3
# What a real screen reader says of the suite's windows: Orca (with
# speech-dispatcher and its espeak-ng module, started by the test command) runs
# on the test command's private D-Bus and accessibility bus under Xvfb, the
# windows are driven with xdotool, and what Orca would say is read from its
# debug log (its "SPEECH OUTPUT" lines). The cases are a table of keys and the
# words their utterance must hold (and must not), in both dialog languages:
# every page of the configuration program reached by Ctrl+Tab, each number
# field with its value, the speech language combo box moved with Down, the tab
# row moved with Right and a list entry with its position; the Today strip
# brought forward; a document arriving while the user types into the text
# input page (no character lost, no reading started, the question spoken),
# the ask dialog and then the Cancel window with its progress reached by
# Alt+Tab. A Tab walk through every page fails on a bare "selected", a combo
# box spoken without a value and a page change with no speech. Every case
# prints what Orca said.
# Run by CTest with NARREL_BUILD_DIR and NARREL_SOURCE_DIR; skipped (77)
# without the display, the accessibility bus, Orca or speech-dispatcher,
# failed instead where every test must run (CI=true or NARREL_REQUIRE_ALL=1).
import os
import re
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # the tree test's module is imported from the source tree; leave no cache there
from accessibility_tree import (BIN, Device, application, children, end_standins, fail, failures, find, find_ask, find_showing,
                                has_state, press, pyatspi, reg, showing_windows, skip, speak_word, start, stop, wait_for,
                                walk)

XDOTOOL = shutil.which("xdotool")
ORCA = shutil.which("orca")
LOG_LINE = re.compile(r"SPEECH OUTPUT: '(.*)'(?: voice=\S+)?(?:\{.*\})?\s*$")

# Loaded by Orca from its private settings folder before it starts: its debug
# log is written a line at a time, so the test reads each utterance as it is
# spoken; and its check for another Orca of the same user is left out, as each
# test command runs its own on its own display and bus.
CUSTOMIZATIONS = '''
import __main__
from orca import debug, settings
if debug.debugFile:
    debug.debugFile.reconfigure(line_buffering=True)
if hasattr(__main__, "otherOrcas"):
    __main__.otherOrcas = lambda: []
settings.enableKeyEcho = False
settings.enableEchoByCharacter = False
settings.enableEchoByWord = False
settings.enableTutorialMessages = False
'''


class Orca:
    """Orca with a settings folder and home of its own, its debug log read from a mark."""

    def __init__(self):
        self.folder = os.path.join(os.environ.get("NARREL_ENV_DIR") or "/tmp", "orca-%d" % os.getpid())
        shutil.rmtree(self.folder, ignore_errors=True)
        prefs = os.path.join(self.folder, "prefs")
        os.makedirs(prefs)
        with open(os.path.join(prefs, "orca-customizations.py"), "w") as f:
            f.write(CUSTOMIZATIONS)
        self.log = os.path.join(self.folder, "debug.log")
        env = dict(os.environ)
        env.update({"HOME": os.path.join(self.folder, "home"), "XDG_DATA_HOME": os.path.join(self.folder, "data"),
                    "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
                    "XDG_CACHE_HOME": os.path.join(self.folder, "cache"), "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
        os.makedirs(env["HOME"])
        self.process = subprocess.Popen([ORCA, "--user-prefs", prefs, "--debug-file", self.log], env=env,
                                        stdout=open(os.path.join(self.folder, "out.log"), "w"),
                                        stderr=subprocess.STDOUT)

    def started(self):
        return wait_for(lambda: any("Screen reader on" in u for u in self.said(0)), 30)

    def mark(self):
        try:
            return os.path.getsize(self.log)
        except OSError:
            return 0

    def said(self, mark):
        """The utterances written since the mark."""
        try:
            with open(self.log, "rb") as f:
                f.seek(mark)
                text = f.read().decode("utf-8", "replace")
        except OSError:
            return []
        # Only whole lines: the last may still be written.
        text = text[:text.rfind("\n") + 1]
        found = []
        for line in text.split("\n"):
            m = LOG_LINE.search(line)
            if m:
                found.append(m.group(1))
        return found

    def listen(self, mark, done=None, timeout=4, quiet=0.5):
        """The utterances since the mark once done(them) holds (or the deadline
        passes) and no new one came for `quiet` seconds."""
        end = time.time() + timeout
        last, count = time.time(), -1
        while time.time() < end:
            now = self.said(mark)
            if len(now) != count:
                count, last = len(now), time.time()
            if (done is None or done(now)) and time.time() - last >= quiet and (now or done is not None):
                return now
            time.sleep(0.05)
        return self.said(mark)

    def stop(self):
        stop(self.process)
        for line in open(os.path.join(self.folder, "out.log"), errors="replace").read().splitlines()[-5:]:
            print("orca: " + line)


def key(name):
    subprocess.run([XDOTOOL, "key", "--clearmodifiers", name], check=True)


def words(language, german, english):
    return german if language == "de" else english


def holds(utterances, fragments):
    """Every fragment in the joined utterances (case and spaces aside)."""
    text = " ".join(" ".join(utterances).split()).lower()
    return all(" ".join(f.split()).lower() in text for f in fragments)


PAGES = {"de": ["Texteingabe", "Auswahl", "WAV-Dateien", "Allgemein", "Vorlesen", "Sprechen", "Info"],
         "en": ["Input", "Selection", "WAV-Files", "General", "Read", "Speak", "About"]}
LANGUAGES = {"de": ["Deutsch", "Englisch"], "en": ["German", "English"]}

# The configuration program, from its start on the text input page: keys,
# then the words the utterance must hold in each language. Each case starts
# where the one before it left the focus. `needs` names the window behaviour
# a case depends on where today's windows still lack it (the case then fails
# and says what Orca said); None where it already holds.
CONFIG_CASES = [
    # what, keys, German words, English words, needs
    ("Ctrl+Tab to the selection page, its list's first entry with its position", ["ctrl+Tab"],
     ["Auswahl", "BRIEF, TXT", "1 von 2"], ["Selection", "BRIEF, TXT", "1 of 2"], None),
    ("Down in the list: the next entry, readable, with its position", ["Down"],
     ["FUENF, TXT", "2 von 2"], ["FUENF, TXT", "2 of 2"], None),
    ("Ctrl+Tab to the WAV page", ["ctrl+Tab"], ["WAV-Dateien"], ["WAV-Files"], None),
    ("Ctrl+Tab to the general page", ["ctrl+Tab"], ["Allgemein"], ["General"], None),
    ("Ctrl+Tab to the reading page", ["ctrl+Tab"], ["Vorlesen"], ["Read"], None),
    ("Ctrl+Tab to the speech page: the speed spin box with its value", ["ctrl+Tab"],
     ["Sprechen", "Sprachgeschwindigkeit", "spin button", "100"], ["Speak", "Speed", "spin button", "100"], None),
    ("Tab to the pitch spin box with its value", ["Tab"], ["Tonhöhe", "spin button", "100"],
     ["Pitch", "spin button", "100"], None),
    ("Tab to the volume spin box with its value", ["Tab"], ["Lautstärke", "spin button", "100"],
     ["Volume", "spin button", "100"], None),
    ("Down on the volume spin box: its new value", ["Down"], ["99"], ["99"], None),
    ("Tab to the speech language combo box with its value", ["Tab"], ["Sprache", "combo box", "Deutsch"],
     ["language", "combo box", "German"], None),
    ("Down on the speech language combo box: the next language", ["Down"], ["Englisch"], ["English"], None),
    ("Ctrl+Tab to the About page: its text", ["ctrl+Tab"], ["Info", "Version 1.8.0"], ["About", "Version 1.8.0"], None),
    ("Ctrl+Tab back to the text input page", ["ctrl+Tab"], ["Texteingabe"], ["Input"], None),
    ("Shift+Tab to the tab row", ["shift+Tab"], ["Texteingabe", "page tab"], ["Input", "page tab"], None),
    ("Right on the tab row: the next page", ["Right"], ["Auswahl"], ["Selection"], None),
    ("Right again on the tab row", ["Right"], ["WAV-Dateien"], ["WAV-Files"], None),
]

BARE_SELECTED = re.compile(r"(?<!not )(?<!un)\bselected\.?\s*$", re.IGNORECASE)


def transcript_faults(language, utterances):
    """A bare "selected" and a combo box spoken without a value."""
    faults = []
    # The values of the combo boxes: languages, font sizes, the formats of audio files.
    values = LANGUAGES[language] + [str(n) for n in range(6, 40)] + ["WAV", "MP3", "Ogg Vorbis", "Opus", "FLAC"]
    for i, u in enumerate(utterances):
        if BARE_SELECTED.search(u):
            faults.append("bare \"selected\" in %r" % u)
        # Orca speaks a combo box's value after a pause, as an utterance of its own.
        spoken = u + " " + (utterances[i + 1] if i + 1 < len(utterances) else "")
        if "combo box" in u and not any(v in spoken for v in values):
            faults.append("combo box without a value: %r" % u)
    return faults


def run_case(orca, where, what, keys, expected, needs, forbid_faults, language):
    mark = orca.mark()
    for name in keys:
        key(name)
    said = orca.listen(mark, lambda now: holds(now, expected))
    faults = []
    if not holds(said, expected):
        faults.append("expected %s" % ", ".join(repr(e) for e in expected))
    if forbid_faults:
        faults += transcript_faults(language, said)
    status = "ok" if not faults else "FAIL" + ("" if needs is None else " (needs %s)" % needs)
    print("  [%s] %s: %s -> %r" % (status, what, "+".join(keys), said), flush=True)
    if faults:
        fail(where, "%s: %s; Orca said %r" % (what, "; ".join(faults), said))
    return said


def config_device(language):
    device = Device()
    reg("ValSpeak", "dword", speak_word(language))
    for name in ("BRIEF.TXT", "FUENF.TXT"):
        with open(device.home("NarrelData", name), "w", encoding="cp1252") as f:
            f.write("Guten Tag.\r\n")
    return device


def activate(program, timeout=10):
    ids = wait_for(lambda: subprocess.run([XDOTOOL, "search", "--onlyvisible", "--pid", str(program.pid)],
                                          capture_output=True, text=True).stdout.split(), timeout)
    # A window just mapped may not take the activation yet.
    if ids and not wait_for(lambda: subprocess.run([XDOTOOL, "windowactivate", "--sync", ids[-1]],
                                                   stderr=subprocess.DEVNULL).returncode == 0, timeout):
        return None
    return ids


def config_cases(orca, language):
    where = "configuration program (%s)" % language
    device = config_device(language)
    program = start("Narrel_Config")
    try:
        mark = orca.mark()
        if not activate(program, 30):
            fail(where, "no window")
            return
        print("%s: opened -> %r" % (where, orca.listen(mark, lambda now: holds(now, [PAGES[language][0]]))))
        for what, keys, german, english, needs in CONFIG_CASES:
            run_case(orca, where, what, keys, words(language, german, english), needs, True, language)
    finally:
        stop(program)
        device.remove()


def tab_walk(orca, language):
    """Every page by Ctrl+Tab, then Tab through it: no bare "selected", no
    combo box without a value, each page change spoken with the page's name."""
    where = "Tab walk (%s)" % language
    device = config_device(language)
    program = start("Narrel_Config")
    pages = PAGES[language]
    try:
        if not activate(program, 30):
            fail(where, "no window")
            return
        orca.listen(orca.mark(), lambda now: holds(now, [pages[0]]))
        for step in range(len(pages)):
            page = pages[(step + 1) % len(pages)]
            mark = orca.mark()
            key("ctrl+Tab")
            said = orca.listen(mark, lambda now: holds(now, [page]))
            if not holds(said, [page]):
                fail(where, "Ctrl+Tab to %r: the page change is not spoken by its name; Orca said %r" % (page, said))
            # Tab from the page's first control round to the tab row (a page has at most 8 stops).
            for _ in range(10):
                mark = orca.mark()
                key("Tab")
                now = orca.listen(mark, lambda now: bool(now), timeout=2, quiet=0.3)
                said += now
                if holds(now, ["page tab"]):
                    break
            for fault in transcript_faults(language, said):
                fail(where, "page %r: %s" % (page, fault))
            print("%s: page %r -> %r" % (where, page, said), flush=True)
    finally:
        stop(program)
        device.remove()


def today_strip(orca, language):
    """The Today strip brought forward: its name and that it is a push button."""
    where = "Today strip (%s)" % language
    device = Device()
    reg("ValSpeak", "dword", speak_word(language))
    # The item library and a monitor that only waits (the strip keeps it running).
    shutil.copy(os.path.join(os.environ["NARREL_BUILD_DIR"], "lib", "Narrel_Today.so"), device.home("Narrel_Today.so"))
    monitor = device.home("Narrel_Monitor")
    with open(monitor, "w") as f:
        f.write("#!/bin/sh\necho $$ >> \"$0.pids\"\nexec sleep 120\n")
    os.chmod(monitor, 0o755)
    program = start("narrel-today", {"NARREL_PERIOD_SCALE": "0.25"})
    try:
        mark = orca.mark()
        if not activate(program, 30):
            fail(where, "no window")
            return
        expected = words(language, ["Vorlesen: an", "push button"], ["Reading: on", "push button"])
        said = orca.listen(mark, lambda now: holds(now, expected), timeout=8)
        ok = holds(said, expected)
        print("  [%s] brought forward -> %r" % ("ok" if ok else "FAIL", said), flush=True)
        if not ok:
            fail(where, "expected %s; Orca said %r" % (", ".join(repr(e) for e in expected), said))
    finally:
        stop(program)
        end_standins(monitor)
        device.remove()


TYPED = {"de": "Ich schreibe gerade einen langen Satz an meine Schwester Anna",
         "en": "I am typing a long sentence to my sister while a letter comes"}
QUESTION = {"de": "Soll der Text vorgelesen werden", "en": "Would you like to listen to the text"}
CANCEL = {"de": "Abbrechen", "en": "Cancel"}


def text_of(app, name):
    for window in showing_windows(app):
        for acc in walk(window):
            if acc.getRole() == pyatspi.ROLE_TEXT and acc.name == name:
                text = acc.queryText()
                return text.getText(0, text.characterCount)
    return None


def service_cases(orca, language):
    """A document arrives while the user types into the text input page: no
    character lost, no reading started, the question spoken; Alt+Tab brings
    the ask dialog, JA / YES starts the reading, and Alt+Tab from the
    configuration program reaches the Cancel window with its progress."""
    where = "service (%s)" % language
    device = config_device(language)
    service = start("Narrel_Service", {"NARREL_PERIOD_SCALE": "0.25"})
    config = None
    try:
        app = wait_for(lambda: application(service.pid), 30)
        if not app:
            fail(where, "no accessible application")
            return
        # The start-up notice shows and goes.
        wait_for(lambda: showing_windows(app), 20)
        wait_for(lambda: not showing_windows(app), 30)
        config = start("Narrel_Config")
        mark = orca.mark()
        if not activate(config, 30):
            fail(where, "no configuration window")
            return
        orca.listen(mark, lambda now: holds(now, [PAGES[language][0]]))
        config_app = wait_for(lambda: application(config.pid), 10)
        edit_name = words(language, "Eingabetext", "Input text")

        mark = orca.mark()
        typist = subprocess.Popen([XDOTOOL, "type", "--delay", "125", TYPED[language]])
        device.drop("brief.txt", "Dieser Brief wurde nicht zum Vorlesen freigegeben.")
        typist.wait(60)
        said = orca.listen(mark, lambda now: holds(now, [QUESTION[language]]), timeout=15)
        typed = wait_for(lambda: text_of(config_app, edit_name) == TYPED[language], 5)
        faults = []
        if not holds(said, [QUESTION[language]]):
            faults.append("the question was not spoken")
        if not typed:
            faults.append("typed %r, the page holds %r" % (TYPED[language], text_of(config_app, edit_name)))
        if find_showing(app, CANCEL[language]) or device.archived("BRIEF.TXT"):
            faults.append("a reading started that the user did not ask for")
        print("  [%s] a document arrives while typing -> %r" % ("FAIL" if faults else "ok", said), flush=True)
        for fault in faults:
            fail(where, "a document arrives while typing: %s; Orca said %r" % (fault, said))

        # Brought forward, the dialog is spoken with its question and its
        # first control, the document's name; JA / YES answers it.
        ask = find_ask(app)
        if not ask:
            fail(where, "no ask dialog")
            return
        expected = [QUESTION[language], words(language, "Datei", "File"), "BRIEF.TXT"]
        mark = orca.mark()
        key("alt+Tab")
        said = orca.listen(mark, lambda now: holds(now, expected), timeout=6)
        faults = [] if holds(said, expected) else ["expected %s" % ", ".join(repr(e) for e in expected)]
        faults += transcript_faults(language, said)
        print("  [%s] Alt+Tab to the ask dialog -> %r" % ("FAIL" if faults else "ok", said), flush=True)
        if faults:
            fail(where, "Alt+Tab to the ask dialog: %s; Orca said %r" % ("; ".join(faults), said))
            return
        yes = words(language, "JA", "YES")
        button = find(ask, pyatspi.ROLE_PUSH_BUTTON, yes)
        if not button or not press(button):
            fail(where, "JA / YES cannot be pressed")
            return
        window = wait_for(lambda: find_showing(app, CANCEL[language]), 20)
        if not window:
            fail(where, "JA / YES started no reading")
            return
        # From the configuration program, Alt+Tab reaches the Cancel window.
        activate(config)
        mark = orca.mark()
        key("alt+Tab")
        # Its progress: the time left of the reading.
        expected = [words(language, "Vorlesen abbrechen", "Cancel reading"), words(language, "noch", "left"), "min"]
        said = orca.listen(mark, lambda now: holds(now, expected), timeout=8)
        ok = holds(said, expected)
        print("  [%s] Alt+Tab to the Cancel window -> %r" % ("ok" if ok else "FAIL", said), flush=True)
        if not ok:
            fail(where, "Alt+Tab to the Cancel window: expected %s; Orca said %r"
                 % (", ".join(repr(e) for e in expected), said))
    finally:
        if config:
            stop(config)
        stop(service)
        device.remove()


def main():
    if not XDOTOOL:
        skip("xdotool (Debian package xdotool) is not installed")
    if not ORCA:
        skip("Orca (Debian package orca) is not installed")
    if not os.environ.get("SPEECHD_ADDRESS"):
        skip("needs the speech-dispatcher of the test command (Debian packages speech-dispatcher,"
             " speech-dispatcher-espeak-ng)")
    if not wait_for(lambda: pyatspi.Registry.getDesktop(0) is not None, 10):
        skip("no accessibility bus (at-spi2-core) on the test command's D-Bus session")
    orca = Orca()
    try:
        if not orca.started():
            print("Orca did not start: its log ends %r" % orca.said(0)[-5:])
            return 1
        for language in ("de", "en"):
            config_cases(orca, language)
            tab_walk(orca, language)
            today_strip(orca, language)
            service_cases(orca, language)
    finally:
        orca.stop()
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("Orca says what every window shows, in both languages")
    return 0


if __name__ == "__main__":
    sys.exit(main())
