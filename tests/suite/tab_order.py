#!/usr/bin/python3
# Tab order of the configuration program with the real keyboard: on each page,
# in both dialog languages, Tab from the page's first control reaches every
# enabled tab stop of the page in the order of its dialog template, then the
# OK button and the tab row, and wraps to the first control again; Shift+Tab
# goes back through the same stops in reverse. The keys are
# pressed with xdotool on the test command's display, at the device's and a
# desktop's dialog scale; the focus is read from the accessibility tree (the
# focused state), and each focused control is matched to its template control
# by where it lies on the page. And the media player started from the WAV
# files page and stopped with Space leaves the program open with the focus
# back on its play button.
# Run by CTest with NARREL_BUILD_DIR and NARREL_SOURCE_DIR; skipped (77)
# without the display, the accessibility bus or xdotool, failed instead where
# every test must run (CI=true or NARREL_REQUIRE_ALL=1).
import json
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # the tree test's module is imported from the source tree; leave no cache there
from accessibility_tree import (ENTRY_ROLES, SOURCE, Device, application, children, fail, failures, find,
                                has_state, press, pyatspi, reg, showing_windows, skip, speak_word, start, stop,
                                wait_for, walk, write_silence)

XDOTOOL = shutil.which("xdotool")
# The device's dialog scale and a desktop's: the row scrolls at both.
SCALES = (1.0, 2.0)
PIXELS_PER_UNIT = 1.75
# The pages' templates in tab order (the configuration program's tab table).
PAGE_TEMPLATES = [140, 138, 139, 136, 131, 133, 130]
OK = "the OK button"
TAB_ROW = "the tab row"


# The About page's text is its one stop, though the template marks no tab stop.
EXTRA_STOPS = {130: {-1}}
WAV_PAGE = 2
WAV_LIST, PLAY = "control 1029", "control 1017"


def template_controls(template_id):
    path = os.path.join(SOURCE, "resources", "config", "dialogs", "%d.json" % template_id)
    with open(path, encoding="utf-8") as f:
        dialog = json.load(f)
    extra = EXTRA_STOPS.get(template_id, set())
    return [c for c in dialog["controls"] if "TABSTOP" in (c.get("style") or []) or c["id"] in extra]


def extents(acc):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def control_at(page_origin, scale, acc, controls):
    """The template control whose rectangle holds the centre of acc, or None.

    A combo box's rectangle is its dropped list's and may cover the controls
    below it, so the smallest rectangle that holds the centre is the one."""
    x, y, w, h = extents(acc)
    cx = (x + w / 2.0 - page_origin[0]) / (PIXELS_PER_UNIT * scale)
    cy = (y + h / 2.0 - page_origin[1]) / (PIXELS_PER_UNIT * scale)
    holding = []
    for control in controls:
        left, top, width, height = control["rect"]
        if left - 1 <= cx <= left + width + 1 and top - 1 <= cy <= top + height + 1:
            holding.append((width * height, control))
    return min(holding, key=lambda pair: pair[0])[1] if holding else None


class Page:
    def __init__(self, window, panel, template_id, scale):
        self.window = window
        self.scale = scale
        self.panel = panel
        self.origin = extents(panel)[:2]
        self.controls = template_controls(template_id)

    def label(self, acc):
        """What has the focus: a template control by its id, the OK button, the tab row or something else."""
        if acc is None:
            return "nothing"
        role = acc.getRole()
        if role == pyatspi.ROLE_PAGE_TAB_LIST:
            return TAB_ROW
        control = control_at(self.origin, self.scale, acc, self.controls)
        if control is None and role == pyatspi.ROLE_PUSH_BUTTON and acc.name == "OK":
            return OK
        if control is None:
            return "%s %r outside the page's controls" % (acc.getRoleName(), acc.name)
        return "control %d" % control["id"]

    def focused(self):
        # The current tab and a list's current entry say they are focused
        # wherever the focus is; the tab row and the list themselves say so
        # only when they have it. A focused entry alone stands for its list.
        entry = None
        for acc in walk(self.window):
            if not has_state(acc, pyatspi.STATE_FOCUSED) or not has_state(acc, pyatspi.STATE_SHOWING):
                continue
            role = acc.getRole()
            if role == pyatspi.ROLE_PAGE_TAB:
                continue
            if role in ENTRY_ROLES:
                entry = entry or acc
                continue
            return acc
        return entry

    def expected_stops(self):
        """The template's tab stops that are shown and enabled now, in template order."""
        shown = {}
        for acc in walk(self.panel):
            if acc is self.panel or not has_state(acc, pyatspi.STATE_SHOWING):
                continue
            if not has_state(acc, pyatspi.STATE_FOCUSABLE):
                continue
            control = control_at(self.origin, self.scale, acc, self.controls)
            if control is not None and control["id"] not in shown:
                shown[control["id"]] = has_state(acc, pyatspi.STATE_ENABLED) and has_state(acc, pyatspi.STATE_SENSITIVE)
        return ["control %d" % c["id"] for c in self.controls if shown.get(c["id"])]


def key(name):
    subprocess.run([XDOTOOL, "key", "--clearmodifiers", name], check=True)


def tab(page, before, name="Tab"):
    """Presses Tab (or name) and returns what then has the focus (once it has moved, or after 3 s)."""
    key(name)

    def moved():
        now = page.label(page.focused())
        return now if now != before else None

    return wait_for(moved, 3) or before


def check_page(where, page):
    cycle = page.expected_stops() + [OK, TAB_ROW]
    print("%s: expected Tab order %s" % (where, ", ".join(cycle)), flush=True)
    now = page.label(page.focused())
    for _ in range(len(cycle) + 3):
        if now == cycle[0]:
            break
        now = tab(page, now)
    if now != cycle[0]:
        fail(where, "Tab never reaches %s (last focus: %s)" % (cycle[0], now))
        return
    seen = []
    for _ in cycle:
        now = tab(page, now)
        seen.append(now)
    if seen != cycle[1:] + cycle[:1]:
        fail(where, "Tab from %s goes to %s, not %s" % (cycle[0], ", ".join(seen), ", ".join(cycle[1:] + cycle[:1])))
        return
    # And back the same way with Shift+Tab.
    seen = []
    for _ in cycle:
        now = tab(page, now, "shift+Tab")
        seen.append(now)
    if seen != cycle[::-1]:
        fail(where, "Shift+Tab from %s goes to %s, not %s" % (cycle[0], ", ".join(seen), ", ".join(cycle[::-1])))


def open_config(where, program):
    """The configuration program's active window and its tabs, or (None, [])."""
    app = wait_for(lambda: application(program.pid), 30)
    window = app and wait_for(lambda: showing_windows(app)[0], 30)
    if not window:
        fail(where, "no window")
        return None, []
    ids = wait_for(lambda: subprocess.run([XDOTOOL, "search", "--onlyvisible", "--pid", str(program.pid)],
                                          capture_output=True, text=True).stdout.split(), 10)
    if not ids:
        fail(where, "no window on the display")
        return None, []
    subprocess.run([XDOTOOL, "windowactivate", "--sync", ids[-1]], check=True)
    wait_for(lambda: has_state(window, pyatspi.STATE_ACTIVE), 10)
    tabs = wait_for(lambda: find(window, pyatspi.ROLE_PAGE_TAB_LIST), 10)
    pages = [t for t in children(tabs) if t is not None and t.getRole() == pyatspi.ROLE_PAGE_TAB] if tabs else []
    if len(pages) != len(PAGE_TEMPLATES):
        fail(where, "%d tabs instead of %d" % (len(pages), len(PAGE_TEMPLATES)))
        return None, []
    return window, pages


def open_page(where, window, tab_acc, template_id, scale):
    caption = tab_acc.name
    if not press(tab_acc):
        fail(where, "cannot be chosen by its tab's action")
        return None
    panel = wait_for(lambda: find(window, pyatspi.ROLE_DIALOG, caption)
                     or find(window, pyatspi.ROLE_PANEL, caption), 10)
    if not panel:
        fail(where, "no page named by its tab")
        return None
    return Page(window, panel, template_id, scale)


def config_tab_order(language, scale):
    where = "configuration program (%s, scale %g)" % (language, scale)
    device = Device()
    reg("ValSpeak", "dword", speak_word(language))
    # A document and a WAV file, so the lists of the document and WAV pages have entries.
    with open(device.home("NarrelData", "BRIEF.TXT"), "w", encoding="cp1252") as f:
        f.write("Guten Tag.\r\n")
    write_silence(device.home("NarrelData", "BRIEF.WAV"), 1)
    program = start("Narrel_Config", {"NARREL_DIALOG_SCALE": str(scale)})
    try:
        window, pages = open_config(where, program)
        for tab_acc, template_id in zip(pages, PAGE_TEMPLATES):
            page_where = "%s, page %r" % (where, tab_acc.name)
            page = open_page(page_where, window, tab_acc, template_id, scale)
            if page:
                check_page(page_where, page)
    finally:
        stop(program)
        device.remove()


def player_window(exclude_pid):
    """The media player's window (another program's dialog with a Stop button), or None."""
    for app in children(pyatspi.Registry.getDesktop(0)):
        try:
            if app is None or app.get_process_id() == exclude_pid:
                continue
        except Exception:
            continue
        for window in showing_windows(app):
            if window.getRole() == pyatspi.ROLE_DIALOG and window.name.startswith(("Wiedergabe: ", "Playing: ")):
                return window
    return None


def stop_player_with_space(language):
    """Play a file from the WAV files page with Space, stop the player with Space: the program stays open
    and the focus is back on the play button (the release of Space presses nothing there)."""
    where = "media player from the WAV files page (%s)" % language
    device = Device()
    reg("ValSpeak", "dword", speak_word(language))
    write_silence(device.home("NarrelData", "BRIEF.WAV"), 60)
    program = start("Narrel_Config", {"NARREL_DIALOG_SCALE": "1"})
    try:
        window, pages = open_config(where, program)
        page = window and open_page(where, window, pages[WAV_PAGE], PAGE_TEMPLATES[WAV_PAGE], 1.0)
        if not page:
            return
        now = page.label(page.focused())
        for _ in range(6):
            if now == WAV_LIST:
                break
            now = tab(page, now)
        if now != WAV_LIST:
            fail(where, "Tab never reaches the list (last focus: %s)" % now)
            return
        # The first entry chosen with a tap, as a person would; the focus stays on the list.
        entry = next((acc for acc in walk(page.panel) if acc.getRole() in ENTRY_ROLES), None)
        if not entry:
            fail(where, "the list has no entry")
            return
        x, y, w, h = extents(entry)
        subprocess.run([XDOTOOL, "mousemove", "--sync", str(x + w // 2), str(y + h // 2), "click", "1"], check=True)
        if not wait_for(lambda: has_state(entry, pyatspi.STATE_SELECTED), 5):
            fail(where, "a tap does not select the list's entry")
            return
        for _ in range(4):
            if now == PLAY:
                break
            now = tab(page, now)
        if now != PLAY:
            fail(where, "Tab never reaches the play button (last focus: %s)" % now)
            return
        key("space")
        player = wait_for(lambda: player_window(program.pid), 30)
        stop_button = player and wait_for(lambda: next((acc for acc in walk(player)
                                                        if acc.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                                        and has_state(acc, pyatspi.STATE_FOCUSED)), None), 10)
        if not stop_button:
            fail(where, "no player window with its Stop button focused")
            return
        key("space")
        if not wait_for(lambda: player_window(program.pid) is None, 20):
            fail(where, "the player goes on after Space on Stop")
            return
        back = wait_for(lambda: page.label(page.focused()) == PLAY, 10)
        if program.poll() is not None:
            fail(where, "the configuration program ended (status %d) when the player was stopped" % program.returncode)
        elif not back:
            fail(where, "after the player the focus is on %s, not the play button" % page.label(page.focused()))
        elif wait_for(lambda: program.poll() is not None, 2):
            fail(where, "the configuration program ended after the player was stopped")
    finally:
        stop(program)
        device.remove()


def main():
    if not XDOTOOL:
        skip("xdotool (Debian package xdotool) is not installed")
    if not wait_for(lambda: pyatspi.Registry.getDesktop(0) is not None, 10):
        skip("no accessibility bus (at-spi2-core) on the test command's D-Bus session")
    for language in ("de", "en"):
        for scale in SCALES:
            config_tab_order(language, scale)
        stop_player_with_space(language)
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("every page in both languages: Tab reaches every enabled control in template order and wraps;"
          " Shift+Tab goes back the same way; the player stopped with Space gives the focus back to Play")
    return 0


if __name__ == "__main__":
    sys.exit(main())
