#!/usr/bin/python3
# The accessibility tree of every window of the suite, as a screen reader reads
# it (at-spi2 on the test command's private D-Bus session), in both dialog
# languages: the configuration program with each of its pages (chosen through
# the tabs' press actions) and its message box, the service's start-up notice,
# ask dialog, Cancel window and a message box, the media player's window and
# message box, the Today strip, and the phrase program's window with its
# categories and phrases. Fails on
#   - a focusable control without a name,
#   - a control other than a list entry whose name is only a number,
#   - a text whose attribute run at an offset does not cover that offset's
#     character (a reader then drops it), a spin button whose value is not
#     the number it shows, a combo box with an entry but without its list as
#     a child with that entry selected,
#   - a name or window title with a blank at either end,
#   - two focusable controls of one window with the same name (an editable
#     combo box and its own edit are one control),
#   - an object whose locale is not the dialog language (de or en),
#   - an ask dialog without its question as description or without its
#     job language's button marked as the document's language,
#   - a Cancel button that cannot be pressed by its action (the reading must
#     stop),
#   - a message box whose text is not in the tree or whose OK cannot be pressed,
#   - a Today strip that is not one focusable push button with a press action,
#     named by the reading state ("Vorlesen: an" / "Reading: off"), following
#     it, and described by what Enter does (not by its name again),
#   - a media player window that is not a dialog,
#   - a phrase window without its categories and its phrases as named lists
#     whose entries are named, or whose entry of a category does not say how
#     many phrases it holds.
# Run by CTest with NARREL_BUILD_DIR and NARREL_SOURCE_DIR; skipped (77)
# without the display or the accessibility bus, failed instead where every
# test must run (CI=true or NARREL_REQUIRE_ALL=1).
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
PRODUCT_KEY = "SOFTWARE\\Korvex-GMBH\\Narrel"
HOME = "Korvex-GMBH/Quillon"
ENGLISH = 1 << 22
READ_WITHOUT_ASKING = 1 << 26
READING_ON = 1 << 25
BASE_SPEAK = 0x0A323232 & ~READ_WITHOUT_ASKING

failures = []
# NARREL_A11Y_DUMP=1 prints every object seen (role, name, description).
DUMP = os.environ.get("NARREL_A11Y_DUMP") == "1"


def fail(where, message):
    failures.append("%s: %s" % (where, message))
    print("FAIL %s: %s" % (where, message), flush=True)


def skip(why):
    """Ends the test as skipped for want of something outside it; where every
    test must run (CI=true or NARREL_REQUIRE_ALL=1) as failed."""
    if os.environ.get("NARREL_REQUIRE_ALL") == "1" or os.environ.get("CI") == "true":
        print("Failed: %s; every test must run here (CI=true or NARREL_REQUIRE_ALL=1)" % why, flush=True)
        sys.exit(1)
    print("Skipped: %s" % why, flush=True)
    sys.exit(SKIP)


try:
    import pyatspi
except ImportError:
    skip("pyatspi (Debian package python3-pyatspi) is not installed")

if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
    skip("needs the display and the D-Bus session of the test command")

BIN = os.path.join(os.environ["NARREL_BUILD_DIR"], "bin")
SOURCE = os.environ["NARREL_SOURCE_DIR"]


def wait_for(condition, timeout, step=0.1):
    end = time.time() + timeout
    while time.time() < end:
        try:
            value = condition()
        except Exception:  # the tree changes while it is read
            value = None
        if value:
            return value
        time.sleep(step)
    return None


def has_state(acc, state):
    try:
        return acc.getState().contains(state)
    except Exception:
        return False


def children(acc):
    try:
        return [acc.getChildAtIndex(i) for i in range(acc.childCount)]
    except Exception:
        return []


def walk(acc, depth=0):
    if acc is None or depth > 30:
        return
    yield acc
    kids = children(acc)
    # A long list's entries are all alike; the first ones are enough.
    for child in kids[:60]:
        yield from walk(child, depth + 1)


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


def showing_windows(app):
    return [w for w in children(app) if w is not None and has_state(w, pyatspi.STATE_SHOWING)]


def press(acc):
    try:
        action = acc.queryAction()
    except NotImplementedError:
        return False
    for i in range(action.nActions):
        if action.getName(i).lower() in ("press", "click", "activate"):
            return action.doAction(i)
    return False


NUMBER = re.compile(r"\s*[-+]?\d+([.,]\d+)?\s*$")
ENTRY_ROLES = set()
for role in ("ROLE_LIST_ITEM", "ROLE_TABLE_CELL", "ROLE_TREE_ITEM", "ROLE_MENU_ITEM"):
    if hasattr(pyatspi, role):
        ENTRY_ROLES.add(getattr(pyatspi, role))


def locale_of(acc):
    try:
        return acc.get_object_locale() or ""
    except Exception:
        return ""


def check_window(where, window, language=None):
    """The rules for every control of a window (language: "de" or "en" for the
    locale that every object must report); the number of controls seen."""
    seen = 0
    named = {}
    wrong_locales = set()
    for acc in walk(window):
        if not has_state(acc, pyatspi.STATE_SHOWING):
            continue
        seen += 1
        name = acc.name or ""
        role = acc.getRoleName()
        if DUMP:
            print("  %s %r %r" % (role, name, acc.description or ""), flush=True)
        if has_state(acc, pyatspi.STATE_FOCUSABLE) and not name.strip():
            fail(where, "focusable %s without a name" % role)
        if acc.getRole() not in ENTRY_ROLES and NUMBER.match(name):
            fail(where, "%s named only by the number %r" % (role, name))
        check_value(where, acc)
        if name != name.strip():
            fail(where, "%s named %r, with a blank at an end" % (role, name))
        if name and has_state(acc, pyatspi.STATE_FOCUSABLE) and acc.getRole() not in ENTRY_ROLES:
            parent = acc.parent
            # A control whose part repeats its name (a combo box's edit, the tab
            # row named by its current tab) is one control.
            if not (parent is not None and parent.name == name):
                if name in named:
                    fail(where, "%s and %s both named %r" % (named[name], role, name))
                named[name] = role
        if language:
            locale = locale_of(acc)
            if locale.split("_")[0] != language:
                wrong_locales.add((role, locale))
    for role, locale in sorted(wrong_locales):
        fail(where, "%s with the locale %r, not %r" % (role, locale, language))
    print("%s: %d objects" % (where, seen), flush=True)
    return seen


def check_value(where, acc):
    """What a screen reader asks of a text, a spin button and a combo box."""
    role = acc.getRole()
    name = acc.name or ""
    try:
        text = acc.queryText()
    except NotImplementedError:
        text = None
    shown = ""
    if text is not None and role != pyatspi.ROLE_COMBO_BOX:
        count = text.characterCount
        shown = text.getText(0, count) if count > 0 else ""
        for offset in sorted({0, count - 1}) if count > 0 else []:
            _attributes, start, end = text.getAttributeRun(offset, False)
            if not (start <= offset < end):
                fail(where, "%s %r: the text run at %d is %d..%d, not over its character"
                     % (acc.getRoleName(), name, offset, start, end))
    if role == pyatspi.ROLE_SPIN_BUTTON:
        try:
            value = acc.queryValue().currentValue
        except NotImplementedError:
            fail(where, "spin button %r without a value" % name)
            return
        digits = re.match(r"\s*(\d+)", shown)
        if digits and int(value) != int(digits.group(1)):
            fail(where, "spin button %r shows %r but its value is %s" % (name, shown, value))
    if role == pyatspi.ROLE_COMBO_BOX:
        lists = [c for c in children(acc) if c is not None and c.getRole() == pyatspi.ROLE_LIST]
        if not lists:
            fail(where, "combo box %r without its list" % name)
            return
        try:
            selection = lists[0].querySelection()
            chosen = [selection.getSelectedChild(i) for i in range(selection.nSelectedChildren)]
        except NotImplementedError:
            chosen = [c for c in children(lists[0]) if c is not None and has_state(c, pyatspi.STATE_SELECTED)]
        if len(chosen) > 1 or any(c is None or not (c.name or "").strip() for c in chosen):
            fail(where, "combo box %r: %d entries selected in its list" % (name, len(chosen)))


def find(window, role, name=None):
    for acc in walk(window):
        if acc.getRole() == role and (name is None or acc.name == name):
            return acc
    return None


def reg(*args):
    subprocess.run([os.path.join(BIN, "narrel-reg"), "set", PRODUCT_KEY] + list(args), check=True,
                   stdout=subprocess.DEVNULL)


def reg_delete(name):
    subprocess.run([os.path.join(BIN, "narrel-reg"), "delete", PRODUCT_KEY, name], check=True,
                   stdout=subprocess.DEVNULL)


def speak_word(language, extra=0):
    return str(BASE_SPEAK | extra | (ENGLISH if language == "en" else 0))


class Device:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="narrel-a11y-")
        os.environ["NARREL_DEVICE_ROOT"] = self.root
        subprocess.run([os.path.join(BIN, "narrel-provision")], check=True, stdout=subprocess.DEVNULL)
        for folder in ("KVPollingIn", "KVPollingOut", "NarrelData", "GER_W"):
            os.makedirs(os.path.join(self.root, HOME, folder), exist_ok=True)
        shutil.copy(os.path.join(SOURCE, "resources/voices/GER_W.vdf"),
                    os.path.join(self.root, HOME, "GER_W/voice.vdf"))
        reg("StrLangPath", "sz", "\\Korvex-GMBH\\Quillon\\")
        reg("ValUsedLang", "dword", "1")
        reg("ValWaitStart", "dword", "50")
        reg("FontSize", "dword", "10")

    def home(self, *parts):
        return os.path.join(self.root, HOME, *parts)

    def drop(self, name, text):
        aside = self.home(name + ".part")
        with open(aside, "w", encoding="cp1252") as f:
            f.write(text)
        os.rename(aside, self.home("KVPollingIn", name))

    def archived(self, name):
        return os.path.exists(self.home("KVPollingOut", name))

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def start(program, env_extra=None, arguments=()):
    env = dict(os.environ)
    env.update({"QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "NARREL_HEADLESS": "0"})
    if env_extra:
        env.update(env_extra)
    return subprocess.Popen([os.path.join(BIN, program)] + list(arguments), env=env, stdout=subprocess.DEVNULL)


def stop(process):
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def end_standins(standin):
    """Ends the processes a stand-in program recorded in its ".pids" file."""
    try:
        with open(standin + ".pids") as f:
            for pid in f.read().split():
                try:
                    os.kill(int(pid), 15)
                except OSError:
                    pass
    except OSError:
        pass


def config_program(language):
    where = "configuration program (%s)" % language
    device = Device()
    reg("ValSpeak", "dword", str(BASE_SPEAK | (ENGLISH if language == "en" else 0)))
    program = start("Narrel_Config")
    try:
        app = wait_for(lambda: application(program.pid), 30)
        if not app:
            fail(where, "no accessible application")
            return
        window = wait_for(lambda: showing_windows(app)[0], 30)
        tabs = wait_for(lambda: find(window, pyatspi.ROLE_PAGE_TAB_LIST), 10)
        if not tabs:
            fail(where, "no tab row")
            return
        pages = [t for t in children(tabs) if t is not None and t.getRole() == pyatspi.ROLE_PAGE_TAB]
        if len(pages) != 7:
            fail(where, "%d tabs instead of 7" % len(pages))
        for tab in pages:
            caption = tab.name
            if not press(tab):
                fail(where, "tab %r cannot be chosen by its action" % caption)
                continue
            page = wait_for(lambda: find(window, pyatspi.ROLE_DIALOG, caption)
                            or find(window, pyatspi.ROLE_PANEL, caption), 10)
            if not page:
                fail(where, "no page named %r" % caption)
            check_window("%s, page %r" % (where, caption), window, language)
    finally:
        stop(program)
        device.remove()


def service(language):
    where = "service (%s)" % language
    device = Device()
    reg("ValSpeak", "dword", str(BASE_SPEAK | (ENGLISH if language == "en" else 0)))
    program = start("Narrel_Service", {"NARREL_PERIOD_SCALE": "0.25"})
    english = language == "en"
    try:
        app = wait_for(lambda: application(program.pid), 30)
        if not app:
            fail(where, "no accessible application")
            return
        notice = wait_for(lambda: showing_windows(app)[0], 20)
        if notice:
            check_window(where + ", start-up notice", notice, language)
        # Hidden after the notice's time; then a document is asked for.
        wait_for(lambda: not showing_windows(app), 20)
        device.drop("bericht.txt", "Heute scheint die Sonne. " * 60)
        ask = wait_for(lambda: find_ask(app), 30)
        if not ask:
            fail(where, "no ask dialog")
            return
        check_window(where + ", ask dialog", ask, language)
        question = "Would you like to listen to the text ?" if english else "Soll der Text vorgelesen werden ?"
        if ask.description != question:
            fail(where, "ask dialog described as %r, not by its question" % ask.description)
        # The document's language is a push button like the others, marked by
        # its description; none is a check box.
        current = "The document's current language" if english else "Aktuelle Sprache des Dokuments"
        marked = [a.name for a in walk(ask) if a.getRole() == pyatspi.ROLE_PUSH_BUTTON and a.description == current]
        if marked != (["German"] if english else ["Deutsch"]):
            fail(where, "language buttons marked as the document's %r" % marked)
        boxes = [a.name for a in walk(ask) if a.getRole() == pyatspi.ROLE_CHECK_BOX]
        if boxes:
            fail(where, "check boxes in the ask dialog: %r" % boxes)
        yes = find(ask, pyatspi.ROLE_PUSH_BUTTON, "YES" if english else "JA")
        if not yes or not press(yes):
            fail(where, "the yes button cannot be pressed by its action")
            return
        cancel_name = "Cancel" if english else "Abbrechen"
        window = wait_for(lambda: find_showing(app, cancel_name), 20)
        if not window:
            fail(where, "no Cancel window")
            return
        check_window(where + ", Cancel window", window, language)
        expected = "Narrel: Cancel reading" if english else "Narrel: Vorlesen abbrechen"
        if window.name != expected:
            fail(where, "Cancel window named %r" % window.name)
        button = find(window, pyatspi.ROLE_PUSH_BUTTON, cancel_name)
        time.sleep(1)
        if not button or not press(button):
            fail(where, "the Cancel button cannot be pressed by its action")
        elif not wait_for(lambda: device.archived("BERICHT.TXT"), 10):
            fail(where, "the Cancel button's action did not stop the reading")

        # A message box: the voice folder of the job's language is missing.
        reg("ValUsedLang", "dword", "2")
        reg("ValSpeak", "dword", str(BASE_SPEAK | READ_WITHOUT_ASKING | (ENGLISH if english else 0)))
        device.drop("kurz.txt", "Guten Tag.")
        box = wait_for(lambda: find_message_box(app), 30)
        if not box:
            fail(where, "no message box for the missing voice files")
            return
        check_window(where + ", message box", box, language)
        ok = find(box, pyatspi.ROLE_PUSH_BUTTON, "OK")
        if not ok or not press(ok):
            fail(where, "the message box's OK cannot be pressed by its action")
    finally:
        stop(program)
        device.remove()


def message_box(where, program, text, language):
    """The program's message box: its controls named, its text readable, OK pressed by its action ends it."""
    app = wait_for(lambda: application(program.pid), 30)
    box = app and wait_for(lambda: find_message_box(app), 30)
    if not box:
        fail(where, "no message box")
        return
    check_window(where + ", message box", box, language)
    if not any(text in (acc.name or "") for acc in walk(box)):
        fail(where, "the message box's text %r is not in its tree" % text)
    ok = find(box, pyatspi.ROLE_PUSH_BUTTON, "OK")
    if not ok or not press(ok):
        fail(where, "the message box's OK cannot be pressed by its action")
        return
    try:
        program.wait(20)
    except subprocess.TimeoutExpired:
        fail(where, "the program goes on after its message box's OK")


def config_message_box(language):
    where = "configuration program's message box (%s)" % language
    device = Device()
    reg("ValSpeak", "dword", speak_word(language))
    reg_delete("StrLangPath")  # a required entry missing: the message, then the end
    program = start("Narrel_Config")
    try:
        message_box(where, program, "Necessary Registry entries are missing." if language == "en"
                    else "Notwendige Registry-Einträge fehlen.", language)
    finally:
        stop(program)
        device.remove()


def write_silence(path, seconds):
    import wave
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(8000)
        f.writeframes(bytes(2 * 8000 * seconds))


def media_player(language):
    where = "media player (%s)" % language
    english = language == "en"
    device = Device()
    reg("ValSpeak", "dword", speak_word(language))
    write_silence(os.path.join(device.root, "stille.wav"), 60)
    program = start("wmplayer", arguments=['"\\stille.wav"'])
    try:
        app = wait_for(lambda: application(program.pid), 30)
        window = app and wait_for(lambda: showing_windows(app)[0], 30)
        if not window:
            fail(where, "no window")
            return
        check_window(where, window, language)
        if window.getRole() != pyatspi.ROLE_DIALOG:
            fail(where, "the window is a %s, not a dialog" % window.getRoleName())
        expected = ("Playing: " if english else "Wiedergabe: ") + "stille.wav"
        if window.name != expected:
            fail(where, "window named %r, not %r" % (window.name, expected))
        button = find(window, pyatspi.ROLE_PUSH_BUTTON, "Stop playing" if english else "Wiedergabe stoppen")
        if not button or not press(button):
            fail(where, "the Stop button is not named as what it does or cannot be pressed by its action")
        else:
            try:
                if program.wait(20) != 0:
                    fail(where, "the player ended with %d after Stop" % program.returncode)
            except subprocess.TimeoutExpired:
                fail(where, "the player goes on playing after Stop")
    finally:
        stop(program)

    program = start("wmplayer", arguments=['"\\fehlt.wav"'])
    try:
        message_box(where, program, "The file was not found:" if english else "Die Datei wurde nicht gefunden:",
                    language)
    finally:
        stop(program)
        device.remove()


def today_strip(language):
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
    english = language == "en"
    try:
        app = wait_for(lambda: application(program.pid), 30)
        if not app:
            fail(where, "no accessible application")
            return
        for on in (True, False):
            if not on:
                # Switched off while the strip runs: its name follows at the next refresh.
                reg("ValSpeak", "dword", str(int(speak_word(language)) & ~READING_ON))
            name = ("Reading: " if english else "Vorlesen: ") + (("on" if english else "an") if on else
                                                               ("off" if english else "aus"))

            def strip():
                focusable = [acc for window in showing_windows(app) for acc in walk(window)
                             if has_state(acc, pyatspi.STATE_FOCUSABLE)]
                return focusable if len(focusable) == 1 and focusable[0].name == name else None

            found = wait_for(strip, 20)
            for window in showing_windows(app):
                check_window(where, window, language)
            if not found:
                focusable = [(acc.getRoleName(), acc.name) for window in showing_windows(app) for acc in walk(window)
                             if has_state(acc, pyatspi.STATE_FOCUSABLE)]
                fail(where, "focusable objects %r, not the one strip named %r" % (focusable, name))
            else:
                described = ("Enter opens the configuration program." if english
                             else "Die Eingabetaste öffnet das Konfigurationsprogramm.")
                if found[0].description != described:
                    fail(where, "strip described as %r, not %r" % (found[0].description, described))
                if found[0].getRole() != pyatspi.ROLE_PUSH_BUTTON:
                    fail(where, "strip is a %s, not a push button" % found[0].getRoleName())
                try:
                    action = found[0].queryAction()
                    actions = [action.getName(i).lower() for i in range(action.nActions)]
                except NotImplementedError:
                    actions = []
                if "press" not in actions:
                    fail(where, "strip has the actions %r, no press" % actions)
    finally:
        stop(program)
        end_standins(monitor)
        device.remove()


def phrase_program(language):
    where = "phrase program (%s)" % language
    device = Device()
    reg("ValSpeak", "dword", str(BASE_SPEAK | (ENGLISH if language == "en" else 0)))
    program = start("Narrel_Phrases")
    english = language == "en"
    try:
        app = wait_for(lambda: application(program.pid), 30)
        if not app:
            fail(where, "no accessible application")
            return
        window = wait_for(lambda: showing_windows(app)[0], 30)
        title = "Narrel: Phrases" if english else "Narrel: Redewendungen"
        if window.name != title:
            fail(where, "window named %r, not %r" % (window.name, title))
        check_window(where, window, language)
        lists = [acc for acc in walk(window) if acc is not None and acc.getRole() == pyatspi.ROLE_LIST]
        names = [acc.name for acc in lists]
        categories = "Categories" if english else "Kategorien"
        emergency = "Emergency" if english else "Notfall"
        if names != [categories, emergency]:
            fail(where, "lists named %r, not %r" % (names, [categories, emergency]))
            return
        counted = "Emergency, 6 phrases" if english else "Notfall, 6 Redewendungen"
        entries = [child.name for child in children(lists[0]) if child is not None]
        if counted not in entries:
            fail(where, "no category entry %r among %r" % (counted, entries))
        phrases = [child.name for child in children(lists[1]) if child is not None]
        if not phrases or any(not name for name in phrases):
            fail(where, "phrase entries without names: %r" % phrases)
    finally:
        stop(program)
        device.remove()


def find_ask(app):
    for window in showing_windows(app):
        if find(window, pyatspi.ROLE_TEXT) is not None:
            return window
    return None


def find_showing(app, button_name):
    for window in showing_windows(app):
        if find(window, pyatspi.ROLE_PUSH_BUTTON, button_name) is not None:
            return window
    return None


def find_message_box(app):
    for window in showing_windows(app):
        if find(window, pyatspi.ROLE_PUSH_BUTTON, "OK") is not None:
            return window
    return None


def main():
    if not wait_for(lambda: pyatspi.Registry.getDesktop(0) is not None, 10):
        skip("no accessibility bus (at-spi2-core) on the test command's D-Bus session")
    for language in ("de", "en"):
        config_program(language)
        config_message_box(language)
        service(language)
        media_player(language)
        today_strip(language)
        phrase_program(language)
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("every window in both languages: every focusable control named, no name only a number")
    return 0


if __name__ == "__main__":
    sys.exit(main())
