#!/usr/bin/python3
"""What a screen reader sees of the window, read through AT-SPI as one reads
it: the lists by their headings with their rows and selection, the buttons,
the menus, a box and its button. Runs under the session and display that
tests/main/screen-reader-test starts; fails when AT-SPI cannot be reached.

    ScreenReaderTest.py VORLEN FOLDER

The archive given on the command line is opened at start.
"""
import os
import struct
import subprocess
import sys
import time

import pyatspi

TIMEOUT = 20


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(what, probe):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        try:
            found = probe()
        except Exception:  # the tree changes while it is read
            found = None
        if found:
            return found
        time.sleep(0.1)
    fail("not seen within %d s: %s" % (TIMEOUT, what))


def descendants(node, depth=0):
    if node is None or depth > 15:
        return
    yield node
    for i in range(node.childCount):
        yield from descendants(node.getChildAtIndex(i), depth + 1)


def find(root, role, name=None):
    for node in descendants(root):
        if node.getRole() == role and (name is None or node.name == name):
            return node
    return None


def write_archive(folder):
    # Magic, reserved, count, then (type code, offset) rows and the bytes.
    entries = [(2, b"BM\x01"), (0, b"texto")]
    offset = 14 + 5 * len(entries)
    table = b""
    for code, data in entries:
        table += struct.pack("<BI", code, offset)
        offset += len(data)
    body = b"".join(data for _, data in entries)
    with open(os.path.join(folder, "JOGO.dat"), "wb") as f:
        f.write(b"QuimbelDAT" + struct.pack("<HH", 0, len(entries)) + table + body)
    with open(os.path.join(folder, "JOGO.inc"), "wb") as f:
        f.write(b"LOGO_BMP\r\nLEIAME\r\n")


def main():
    vorlen, folder = sys.argv[1], sys.argv[2]
    write_archive(folder)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    # The program chooses its platform itself (X11 wherever DISPLAY is set,
    # Wayland otherwise); the tests' offscreen one is not for it.
    env.pop("QT_QPA_PLATFORM", None)
    program = subprocess.Popen([vorlen, "JOGO.dat"], cwd=folder, env=env)
    try:
        check(program)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()


def check(program):
    desktop = pyatspi.Registry.getDesktop(0)
    app = wait_for("the program on the accessibility bus",
                   lambda: next((a for a in desktop if a is not None and a.name == "vorlen"), None))
    window = wait_for("the main window, shown",
                      lambda: next((w for w in descendants(app) if w.getRole() == pyatspi.ROLE_FRAME
                                    and w.getState().contains(pyatspi.STATE_SHOWING)), None))
    if not window.name.startswith("Vorlen - Vers"):
        fail("main window named %r" % window.name)

    # The three lists, named by their headings, with the archive's rows.
    lists = {}
    for heading, rows in (("Identificação", ["LOGO_BMP", "LEIAME"]), ("Tipo", ["BMP", "---"]),
                          ("Tamanho", ["3", "5"])):
        found = wait_for("the list " + heading, lambda h=heading: find(window, pyatspi.ROLE_LIST, h))
        seen = [found.getChildAtIndex(i).name for i in range(found.childCount)]
        if seen != rows:
            fail("list %s reads %r, not %r" % (heading, seen, rows))
        label = find(window, pyatspi.ROLE_LABEL, heading)
        if label is None:
            fail("no heading " + heading)
        targets = [r.getTarget(0) for r in label.getRelationSet()
                   if r.getRelationType() == pyatspi.RELATION_LABEL_FOR]
        if found not in targets:
            fail("heading %s is not tied to its list" % heading)
        lists[heading] = found

    # Selecting a row as a reader's user does; the other two lists follow.
    # (Qt 6.4 gives its lists the table interface, not the selection one.)
    if not lists["Identificação"].queryTable().addRowSelection(1):
        fail("the list did not take the selection")
    for heading, row in (("Identificação", "LEIAME"), ("Tipo", "---"), ("Tamanho", "5")):
        table = lists[heading].queryTable()
        if table.nRows != 2:
            fail("list %s reports %d rows" % (heading, table.nRows))
        wait_for("row %s selected in %s" % (row, heading),
                 lambda t=table, r=row: list(t.getSelectedRows()) == [1] and t.getAccessibleAt(1, 0).name == r)

    for name in ("Adicionar", "Remover", "Extrair", "Visualizar", "Sair"):
        if find(window, pyatspi.ROLE_PUSH_BUTTON, name) is None:
            fail("no button " + name)
    items = {node.name for node in descendants(window) if node.getRole() == pyatspi.ROLE_MENU_ITEM}
    for name in ("Arquivo", "Novo", "Abrir", "Salvar", "Salvar Como", "Informações", "Sair", "Ajuda",
                 "Instruções", "Formato DAT", "Sobre"):
        if name not in items:
            fail("no menu item %s among %r" % (name, sorted(items)))
    unnamed = [node.getRoleName() for node in descendants(window)
               if node.getRole() in (pyatspi.ROLE_LIST, pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_LABEL,
                                     pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_BAR)
               and not node.name]
    if unnamed:
        fail("nameless: %r" % unnamed)

    # Viewing the "---" entry shows a warning box, read and closed by its button.
    find(window, pyatspi.ROLE_PUSH_BUTTON, "Visualizar").queryAction().doAction(0)

    def warning_box():
        for top in app:
            if top is not None and top.name == "Warning":
                return top
        return None
    box = wait_for("the warning box", warning_box)
    if find(box, pyatspi.ROLE_LABEL, "Erro! Arquivo desconhecido!") is None:
        fail("the box does not read its message: %r" % [n.name for n in descendants(box)])
    if find(box, pyatspi.ROLE_LABEL, "Aviso") is None and \
            not any(n.name == "Aviso" for n in descendants(box)):
        fail("the box's icon has no name")
    find(box, pyatspi.ROLE_PUSH_BUTTON, "OK").queryAction().doAction(0)
    wait_for("the box to close", lambda: warning_box() is None)

    find(window, pyatspi.ROLE_PUSH_BUTTON, "Sair").queryAction().doAction(0)
    try:
        code = program.wait(TIMEOUT)
    except subprocess.TimeoutExpired:
        fail("Sair did not end the run")
    if code != 0:
        fail("the program ended with %d" % code)
    print("PASS: the window as a screen reader reads it")


if __name__ == "__main__":
    main()
