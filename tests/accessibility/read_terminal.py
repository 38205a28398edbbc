#!/usr/bin/env python3
"""Reads Quorrin through AT-SPI as a screen reader does: finds the program on
the accessibility bus, lists the names of the toolbar, the icon panel and the
ten-key pad, dials the demo host by the toolbar's button, and checks the
terminal's text, its caret and the inserted-text events of the host's output.
Every wait has a generous limit and says what did not happen."""

import sys
import time

import pyatspi
from gi.repository import GLib

LIMIT = 90

inserted = []
notifications = []


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def pump_until(condition, what, limit=LIMIT):
    context = GLib.MainContext.default()
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        while context.pending():
            context.iteration(False)
        found = condition()
        if found:
            return found
        time.sleep(0.1)
    fail("%s did not happen within %d s" % (what, limit))


def on_insert(event):
    if event.source.getRole() == pyatspi.ROLE_TERMINAL:
        inserted.append(str(event.any_data))


def on_showing(event):
    if event.detail1 and event.source.getRole() == pyatspi.ROLE_NOTIFICATION:
        notifications.append(event.source.name)


def find_program():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == "quorrin" and app.childCount > 0:
            return app
    return None


def descendant(root, role, name=None):
    return pyatspi.findDescendant(
        root, lambda o: o is not None and o.getRole() == role and (name is None or o.name == name))


def names_of(parent, role):
    return [child.name for child in parent if child is not None and child.getRole() == role]


def written_lines(terminal):
    """The terminal's lines down to its last non-blank one."""
    return [line for line in terminal.queryText().getText(0, -1).split("\n") if line.strip()]


def main():
    pyatspi.Registry.registerEventListener(on_insert, "object:text-changed:insert")
    pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
    app = pump_until(find_program, "the program showing on the accessibility bus")
    frame = pump_until(lambda: descendant(app, pyatspi.ROLE_FRAME), "the main window showing its frame")

    toolbar = descendant(frame, pyatspi.ROLE_TOOL_BAR, "ツールバー")
    if toolbar is None:
        fail("no toolbar named ツールバー")
    buttons = names_of(toolbar, pyatspi.ROLE_PUSH_BUTTON)
    print("toolbar: " + " / ".join(buttons), flush=True)
    for wanted in ["電話をかける", "電話を切る", "登録コマンド", "ＧＯコマンド", "課金情報", "電子メール",
                   "無手順送信", "アドレス帳", "メモ帳"]:
        if wanted not in buttons:
            fail("the toolbar has no button named " + wanted)

    pad = pyatspi.findDescendant(frame, lambda o: o is not None and o.name == "テンキー" and o.childCount > 0)
    if pad is None:
        fail("no ten-key pad named テンキー")
    keys = names_of(pad, pyatspi.ROLE_PUSH_BUTTON)
    print("ten-key: " + " / ".join(keys), flush=True)
    if keys != ["1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "E", "M", "改行"]:
        fail("the ten-key pad names its keys %r" % keys)

    terminal = descendant(frame, pyatspi.ROLE_TERMINAL)
    if terminal is None:
        fail("no object with the terminal role")

    dial = [child for child in toolbar if child.name == "電話をかける"][0]
    dial.queryAction().doAction(0)
    pump_until(lambda: written_lines(terminal)[-1:] == ["番号またはコマンド＞"],
               "the service's prompt on the terminal's last line after the login")
    lines = written_lines(terminal)
    print("last line: " + lines[-1], flush=True)
    if not lines[-1].endswith("番号またはコマンド＞"):
        fail("the terminal's last line is %r, not the service's prompt" % lines[-1])

    # The icon panel holds its icons while logged in.
    icons = descendant(frame, pyatspi.ROLE_LIST, "アイコンパネル")
    if icons is None:
        fail("no list named アイコンパネル")
    items = pump_until(lambda: names_of(icons, pyatspi.ROLE_LIST_ITEM), "the icon panel's icons after the login")
    print("icon panel: " + " / ".join(items), flush=True)
    if len(items) != 5 or "" in items:
        fail("the icon panel should name its five icons, it names: %r" % items)

    text = terminal.queryText()
    whole = text.getText(0, -1)
    caret = text.caretOffset
    print("caret offset: %d of %d" % (caret, text.characterCount), flush=True)
    if whole[:caret].split("\n")[-1] != lines[-1]:
        fail("the caret (offset %d) is not after the prompt %r" % (caret, lines[-1]))
    line, start, end = text.getTextAtOffset(caret - 1, pyatspi.TEXT_BOUNDARY_LINE_START)
    if "番号またはコマンド＞" not in line:
        fail("the line at the caret reads %r" % line)

    pump_until(lambda: any("ようこそ" in chunk for chunk in inserted),
               "an inserted-text event with the service's greeting")
    greeting = [chunk for chunk in inserted if "ようこそ" in chunk][0]
    print("inserted: %d events, one reads %r" % (len(inserted), greeting.strip()), flush=True)
    if len(inserted) > 40:
        fail("the login's output came in %d inserted-text events, not grouped by line" % len(inserted))

    before = len(inserted)
    mail = [child for child in toolbar if child.name == "電子メール"][0]
    mail.queryAction().doAction(0)
    pump_until(lambda: any("メール＞" in chunk for chunk in inserted[before:]),
               "an inserted-text event with the host's answer to the mail button")
    print("answer: %r" % "".join(inserted[before:]).strip(), flush=True)

    pump_until(lambda: "ニフティーに接続しました" in notifications,
               "the notification that the login succeeded")
    print("told: " + " / ".join(notifications), flush=True)
    print("PASS", flush=True)


if __name__ == "__main__":
    main()
