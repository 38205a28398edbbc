#!/usr/bin/env python3
"""Plays Quorrin's demo through Orca as a blind user does, by keyboard alone,
and checks what Orca speaks: the dial and the login, a command typed at the
prompt and its answer, flat review of the terminal, a list window, a settings
dialog, text that arrives while another window has the focus, and the hang-up.
Orca's debug output records every utterance and the event that caused it.
Every wait has a limit and says what did not happen."""

import os
import re
import sys
import time

import gi
import pyatspi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib  # noqa: E402

LIMIT = 60
ORCA_LOG = os.environ["QUORRIN_ORCA_LOG"]
PROMPT = "番号またはコマンド＞"


def fail(message, heard=None):
    print("FAIL: " + message, flush=True)
    if heard is not None:
        print("Orca spoke:", flush=True)
        for utterance in heard:
            print("   %-28s %r" % (utterance.cause, utterance.text), flush=True)
    sys.exit(1)


def pump(seconds):
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= deadline:
            return
        time.sleep(0.02)


def plain(text):
    """Text without the blanks between its words, as speech runs them together."""
    return re.sub(r"\s+", "", text)


# --- what Orca spoke ---

class Utterance:
    def __init__(self, text, cause):
        self.text = text
        self.cause = cause

    def __repr__(self):
        return "%s: %r" % (self.cause, self.text)


STAMP = re.compile(r"^\d\d:\d\d:\d\d\.\d+ - ")
PROCESS = re.compile(r"^vvvvv PROCESS (?:OBJECT EVENT (\S+)|(\S*KEY\S*))")
CONTINUATION = " " * 18


def utterances():
    """Everything Orca spoke, each with the kind of event it answered:
    'insert' (text the terminal reported), 'focus', 'notification',
    'key' (a key the user pressed) or what else Orca names."""
    found, cause, current = [], "start", None
    with open(ORCA_LOG, errors="replace") as log:
        lines = log.read().split("\n")
    for line in lines:
        if current is not None:
            if line.startswith(CONTINUATION):
                current.append(line[len(CONTINUATION):])
                continue
            found.append(Utterance(spoken_text("\n".join(current)), cause))
            current = None
        process = PROCESS.match(line)
        if process:
            cause = process.group(1) or "key"
            continue
        stamp = STAMP.match(line)
        if stamp and line[stamp.end():].startswith("SPEECH OUTPUT: "):
            current = [line[stamp.end() + len("SPEECH OUTPUT: "):]]
        elif stamp and "OBJECT EVENT:" in line and "notification" in line:
            cause = "notification"
    if current is not None:
        found.append(Utterance(spoken_text("\n".join(current)), cause))
    return found


FOCUS_CHANGE = re.compile(r"ORCA: Changing locusOfFocus from .* to \[([^|\]]*)\|")


def focus_changes(since_utterance):
    """The roles Orca's focus went to after the given utterance, from its debug output."""
    roles, seen = [], 0
    with open(ORCA_LOG, errors="replace") as log:
        for line in log:
            if STAMP.match(line) and "SPEECH OUTPUT: " in line:
                seen += 1
            change = FOCUS_CHANGE.search(line)
            if change and seen >= since_utterance:
                roles.append(change.group(1).strip())
    return roles


def spoken_text(entry):
    """The utterance of a 'SPEECH OUTPUT' entry: the quoted text before the voice."""
    voice = max(entry.rfind("'{"), entry.rfind("'["), entry.rfind("' {"), entry.rfind("' voice="))
    return entry[1:voice] if voice > 0 else entry.strip("'")


def causes(heard, *kinds):
    return [u for u in heard if any(u.cause.startswith(kind) for kind in kinds)]


class Listener:
    """What Orca said since a mark, and waits for what it is to say."""

    def __init__(self):
        self.start = 0

    def mark(self):
        self.start = len(utterances())

    def heard(self):
        return utterances()[self.start:]

    def until(self, condition, what, limit=LIMIT):
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            pump(0.1)
            heard = self.heard()
            if condition(heard):
                return heard
        fail("%s within %d s" % (what, limit), self.heard())

    def quiet(self, seconds=1.0):
        """Waits until Orca has said nothing new for a while."""
        count, since = -1, time.monotonic()
        while time.monotonic() - since < seconds:
            pump(0.1)
            now = len(utterances())
            if now != count:
                count, since = now, time.monotonic()
        return self.heard()


# --- the keyboard ---

def keycode(name):
    keymap = Gdk.Keymap.get_for_display(Gdk.Display.get_default())
    found, keys = keymap.get_entries_for_keyval(Gdk.keyval_from_name(name))
    if not found:
        fail("the X keymap has no key " + name)
    return keys[0].keycode


def press(name, *held):
    """A key, with modifiers held around it as a hand holds them."""
    for modifier in held:
        pyatspi.Registry.generateKeyboardEvent(keycode(modifier), None, pyatspi.KEY_PRESS)
        pump(0.1)
    pyatspi.Registry.generateKeyboardEvent(keycode(name), None, pyatspi.KEY_PRESS)
    pump(0.05)
    pyatspi.Registry.generateKeyboardEvent(keycode(name), None, pyatspi.KEY_RELEASE)
    for modifier in reversed(held):
        pump(0.1)
        pyatspi.Registry.generateKeyboardEvent(keycode(modifier), None, pyatspi.KEY_RELEASE)
    pump(0.05)


def type_text(text, pause):
    for character in text:
        pyatspi.Registry.generateKeyboardEvent(0, character, pyatspi.KEY_STRING)
        pump(pause)


# --- the program on the bus ---

def find_program():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "quorrin" and app.childCount > 0:
            return app
    return None


def focused(root):
    def walk(node, depth):
        if node is None or depth > 40:
            return None
        try:
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                return node
            for child in node:
                found = walk(child, depth + 1)
                if found:
                    return found
        except Exception:
            return None
        return None
    return walk(root, 0)


def describe(node):
    return "nothing" if node is None else "%s %r" % (node.getRoleName(), node.name)


def focus_on(app, role, name, keys, what):
    """Presses keys (a list of key names and held modifiers) until the focus
    is on the object, at most 20 times."""
    for _ in range(20):
        node = focused(app)
        if node is not None and node.getRole() == role and (name is None or node.name == name):
            return node
        press(*keys)
        pump(0.2)
    fail("the keyboard did not reach %s: the focus is on %s" % (what, describe(focused(app))))


def terminal_lines(terminal):
    return terminal.queryText().getText(0, -1).split("\n")


# --- the steps ---

def dial(app, listener):
    focus_on(app, pyatspi.ROLE_PUSH_BUTTON, "電話をかける", ["Tab", "Control_L"], "the dial button")
    listener.mark()
    press("Return")
    heard = listener.until(lambda h: any(PROMPT in u.text for u in causes(h, "object:text-changed:insert")),
                           "Orca speaking the service's prompt after Enter on 電話をかける")
    heard = listener.quiet()
    terminal = pyatspi.findDescendant(app, lambda o: o is not None and o.getRole() == pyatspi.ROLE_TERMINAL)
    if any("button" in u.text for u in heard):
        fail("buttons were announced while the dial started", heard)
    moves = focus_changes(listener.start)
    if moves != ["terminal"]:
        fail("the focus should go to the terminal once when the dial starts; Orca's focus went to %r" % moves,
             heard)
    told = plain("".join(u.text for u in causes(heard, "object:text-changed:insert")))
    shown = plain("".join(terminal_lines(terminal)))
    if told != shown:
        fail("the terminal's text and what Orca read of it differ:\n  shown %r\n  read  %r" % (shown, told),
             heard)
    for piece in ["ATE1V1", "OK", "CONNECT", "C NIF", PROMPT]:
        if not any(piece in u.text for u in heard):
            fail("Orca did not speak %r during the login" % piece, heard)
    print("dial and login: %d utterances, the terminal's %d characters read once, in order"
          % (len(heard), len(shown)), flush=True)
    return terminal


def command(terminal, listener):
    listener.mark()
    type_text("MCHK", 0.06)
    press("Return")
    heard = listener.until(lambda h: any(PROMPT in u.text for u in causes(h, "object:text-changed:insert")),
                           "Orca speaking the prompt after the answer to MCHK")
    heard = listener.quiet()
    read = plain("".join(u.text for u in causes(heard, "object:text-changed:insert")))
    if read != plain("未読メールはありません。" + PROMPT):
        fail("the answer to a typed command should be read once, without the echo of the keys: read %r"
             % read, heard)
    keys = [u.text.strip() for u in causes(heard, "key")]
    if keys[:4] != ["M", "C", "H", "K"]:
        fail("the typed keys should be echoed once each, Orca said %r" % keys, heard)
    print("command: keys echoed %s, answer read %r" % (keys, read), flush=True)


def flat_review(terminal, listener):
    rows = [row for row in terminal_lines(terminal)]
    while rows and not rows[-1].strip():
        rows.pop()
    listener.mark()
    press("KP_Home", "KP_Insert")
    listener.until(lambda h: causes(h, "key"), "Orca reading the first line of flat review")
    for _ in range(len(rows) - 1):
        before = len(causes(listener.heard(), "key"))
        press("KP_Prior")
        listener.until(lambda h: len(causes(h, "key")) > before, "Orca reading the next line of flat review")
    heard = listener.quiet(0.5)
    read = [u.text for u in causes(heard, "key")]
    expected = [row.rstrip() or "blank" for row in rows]
    if [plain(line) for line in read] != [plain(row) for row in expected]:
        fail("flat review should read the terminal's rows in order:\n  rows %r\n  read %r" % (expected, read),
             heard)
    print("flat review: the terminal's %d rows in order" % len(rows), flush=True)


def menu(letter, item, listener, what):
    """Opens a menu of the main window with Alt and its letter, and its item with the item's."""
    listener.mark()
    press(letter, "Alt_L")
    listener.until(lambda h: causes(h, "object:state-changed:focused", "focus:"),
                   "Orca speaking the menu opened with Alt+%s for %s" % (letter, what))
    listener.quiet(0.3)
    press(item)


def spoken_all(heard):
    return " / ".join(u.text for u in heard)


def list_window(app, listener):
    menu("c", "g", listener, "the GO command window")
    listener.until(lambda h: any("ＧＯコマンドの一覧" in u.text for u in h),
                   "Orca naming the GO list when its window opens")
    listener.quiet(0.5)
    listener.mark()
    press("Down")
    press("Down")
    heard = listener.until(lambda h: any("NEWS" in u.text for u in h), "Orca speaking the list's next item")
    heard = listener.quiet(0.5)
    items = [u.text for u in heard if "FGALTR" in u.text or "NEWS" in u.text]
    if len(items) != 2 or "FGALTR" not in items[0]:
        fail("each Down in the GO list should say the item it lands on, once", heard)
    print("list window: %s" % spoken_all(heard), flush=True)
    listener.mark()
    press("Escape")
    listener.until(lambda h: focused(app) is not None and focused(app).getRole() == pyatspi.ROLE_TERMINAL,
                   "the focus coming back to the terminal after the GO window closed", 10)
    listener.quiet(0.5)


def settings_dialog(app, listener):
    menu("o", "m", listener, "the modem settings")
    listener.until(lambda h: any("モデムの設定" in u.text for u in h), "Orca naming the modem settings dialog")
    listener.quiet(0.5)
    for _ in range(20):
        node = focused(app)
        if node is not None and node.getRole() == pyatspi.ROLE_RADIO_BUTTON and node.parent.name == "ＤＴＥ速度":
            break
        listener.mark()
        press("Tab")
        listener.quiet(0.3)
    else:
        fail("Tab did not reach the ＤＴＥ速度 options")
    heard = listener.heard()
    if not node.getState().contains(pyatspi.STATE_CHECKED):
        fail("Tab into ＤＴＥ速度 landed on %r, not on the chosen speed" % node.name, heard)
    told = spoken_all(heard)
    if node.name not in told:
        fail("Orca did not speak the chosen speed %r" % node.name, heard)
    if told.count("ＤＴＥ速度") > 1:
        fail("the group's name was spoken %d times" % told.count("ＤＴＥ速度"), heard)
    print("settings dialog: %s" % told, flush=True)
    listener.mark()
    press("Escape")
    listener.until(lambda h: any("Quorrin" in u.text for u in h),
                   "Orca back in the main window after the settings dialog closed", 10)
    listener.quiet(0.5)


def text_while_away(app, listener):
    menu("c", "l", listener, "the one-line command")
    listener.until(lambda h: any("一行送信" in u.text for u in h), "Orca naming the one-line command window")
    listener.quiet(0.5)
    type_text("MCHK", 0.06)
    press("Return")
    pump(2)
    listener.mark()
    press("Escape")
    heard = listener.until(lambda h: any("受信しました" in u.text for u in causes(h, "notification")),
                           "Orca saying that text came while the one-line window had the focus")
    print("back in the terminal: %s" % spoken_all(heard), flush=True)
    listener.quiet(0.5)


def hang_up(app, listener):
    menu("t", "c", listener, "the hang-up")
    listener.until(lambda h: any("回線を切って" in u.text for u in h), "Orca reading the hang-up's question")
    listener.mark()
    press("Return")
    heard = listener.until(lambda h: any("回線が切れました" in u.text for u in h),
                           "Orca saying that the line was dropped", 30)
    print("hang-up: %s" % spoken_all(heard), flush=True)


def main():
    listener = Listener()
    deadline = time.monotonic() + LIMIT
    app = None
    while app is None and time.monotonic() < deadline:
        pump(0.2)
        app = find_program()
    if app is None:
        fail("the program did not show on the accessibility bus within %d s" % LIMIT)
    listener.until(lambda h: any("Quorrin" in u.text for u in h), "Orca speaking the main window's title")
    listener.quiet()
    settings_dialog(app, listener)
    terminal = dial(app, listener)
    command(terminal, listener)
    flat_review(terminal, listener)
    list_window(app, listener)
    text_while_away(app, listener)
    hang_up(app, listener)
    print("PASS", flush=True)


if __name__ == "__main__":
    main()
