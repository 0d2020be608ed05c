#!/usr/bin/python3
"""Checks the compiled dialog templates of quorvel.exe, byte by byte.

    /usr/bin/python3 win32_dialog_templates_check.py quorvel.rc.res dialog_templates.json

Reads the .res file windres made from resources/quorvel.rc and compares
templates 129 and 130 (extended dialog templates) with the check table that
tools/dialog_tables wrote from the same .rc: window style, extended style,
position, size, menu, class, caption, font, and for every control in
template order its id, class, text, style, extended style, position and
size. The table names the styles; their values are the ones below, not the
compiler's headers, and the styles compared are the whole words the dialog
manager receives, WS_CHILD and WS_VISIBLE included, so a compiler default
that adds or drops a bit shows up here. Also checks that icon group 132
holds 16, 32 and 48 pixel images at 24 bits per pixel and that manifest 1
asks for asInvoker without UI access.
"""

import json
import struct
import sys

WS_POPUP, WS_CHILD, WS_VISIBLE = 0x80000000, 0x40000000, 0x10000000
WS_CAPTION, WS_SYSMENU = 0x00C00000, 0x00080000
WS_BORDER, WS_VSCROLL, WS_GROUP, WS_TABSTOP = 0x00800000, 0x00200000, 0x00020000, 0x00010000
DS_MODALFRAME, DS_SETFONT, DS_FIXEDSYS, DS_CENTER = 0x80, 0x40, 0x8, 0x800
BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_AUTOCHECKBOX = 0x0, 0x1, 0x3
BS_GROUPBOX, BS_AUTORADIOBUTTON, BS_LEFTTEXT = 0x7, 0x9, 0x20
SS_LEFT, ES_LEFT, ES_AUTOHSCROLL = 0x0, 0x0, 0x80
LBS_NOTIFY, LBS_NOINTEGRALHEIGHT = 0x1, 0x100
STYLES = {name: value for name, value in globals().items()
          if name.split("_")[0] in ("WS", "DS", "BS", "SS", "ES", "LBS")}

CLASSES = {"BUTTON": 0x80, "EDIT": 0x81, "STATIC": 0x82, "LISTBOX": 0x83}
BASE = WS_CHILD | WS_VISIBLE
DIALOG_STYLE = 0x80C808C8
assert DIALOG_STYLE == (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT |
                        DS_FIXEDSYS | DS_CENTER)
FONT = (8, 400, 0, 1, "MS Shell Dlg")


def style_word(names):
    """The value of a style the table names; KeyError for a name not known here."""
    word = 0
    for name in names:
        word |= STYLES[name]
    return word


def templates(table):
    """{id: (caption, rect, style, font, controls)} of the check table; each
    control is (id, class, text, style, x, y, cx, cy), in template order."""
    found = {}
    for dialog in table["dialogs"]:
        font = dialog["font"]
        controls = [(c["id"], CLASSES[c["class"]], c["text"], BASE | style_word(c["style"]),
                     *c["rect"]) for c in dialog["controls"]]
        found[dialog["id"]] = (dialog["caption"], tuple(dialog["rect"]),
                               style_word(dialog["style"]),
                               (font["point"], font["weight"], font["italic"], font["charset"],
                                font["face"]), controls)
    return found


RT_ICON, RT_DIALOG, RT_GROUP_ICON, RT_MANIFEST = 3, 5, 14, 24


def read_id(data, pos):
    """A name or an ordinal (0xFFFF then the number); returns (value, pos)."""
    if struct.unpack_from("<H", data, pos)[0] == 0xFFFF:
        return struct.unpack_from("<H", data, pos + 2)[0], pos + 4
    end = pos
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[pos:end].decode("utf-16-le"), end + 2


def resources(data):
    """{(type, name): bytes} of a .res file."""
    found, pos = {}, 0
    while pos + 8 <= len(data):
        size, header_size = struct.unpack_from("<II", data, pos)
        kind, at = read_id(data, pos + 8)
        name, at = read_id(data, at)
        if size:
            found[(kind, name)] = data[pos + header_size:pos + header_size + size]
        pos += (header_size + size + 3) & ~3
    return found


def align(pos):
    return (pos + 3) & ~3


def parse_dialog(data):
    version, signature = struct.unpack_from("<HH", data, 0)
    assert (version, signature) == (1, 0xFFFF), "not an extended template"
    _, exstyle, style, count, x, y, cx, cy = struct.unpack_from("<IIIHhhhh", data, 4)
    pos = 26
    menu, pos = read_id(data, pos)
    cls, pos = read_id(data, pos)
    caption, pos = read_id(data, pos)
    point, weight, italic, charset = struct.unpack_from("<HHBB", data, pos)
    face, pos = read_id(data, pos + 6)
    dialog = {"style": style, "exstyle": exstyle, "rect": (x, y, cx, cy), "menu": menu,
              "class": cls, "caption": caption, "font": (point, weight, italic, charset, face)}
    controls = []
    for _ in range(count):
        pos = align(pos)
        _, c_exstyle, c_style, c_x, c_y, c_cx, c_cy, c_id = struct.unpack_from(
            "<IIIhhhhi", data, pos)
        c_class, pos = read_id(data, pos + 24)
        c_text, pos = read_id(data, pos)
        extra = struct.unpack_from("<H", data, pos)[0]
        pos += 2 + extra
        controls.append({"id": c_id, "class": c_class, "text": c_text, "style": c_style,
                         "exstyle": c_exstyle, "rect": (c_x, c_y, c_cx, c_cy)})
    return dialog, controls


def main():
    with open(sys.argv[1], "rb") as f:
        found = resources(f.read())
    with open(sys.argv[2], encoding="ascii") as f:
        table = templates(json.load(f))
    failures = []

    def check(ok, what):
        print("  %s %s" % ("ok  " if ok else "FAIL", what))
        if not ok:
            failures.append(what)

    check(sorted(table) == [129, 130], "templates %s in the check table" % sorted(table))
    for number, (caption, rect, style, font, controls_wanted) in table.items():
        dialog, controls = parse_dialog(found[(RT_DIALOG, number)])
        check(style == DIALOG_STYLE and font == FONT,
              "%d: the check table's style 0x%08X and font %s" % (number, style, font))
        check(dialog["style"] == style, "%d: style 0x%08X" % (number, dialog["style"]))
        check(dialog["exstyle"] == 0, "%d: no extended style" % number)
        check(dialog["rect"] == rect, "%d: position and size %s" % (number, dialog["rect"]))
        check(dialog["menu"] == "" and dialog["class"] == "", "%d: no menu, no class" % number)
        check(dialog["caption"] == caption, "%d: caption %r" % (number, dialog["caption"]))
        check(dialog["font"] == font, "%d: font %s" % (number, dialog["font"]))
        check(len(controls) == len(controls_wanted), "%d: %d controls" % (number, len(controls)))
        for got, want in zip(controls, controls_wanted):
            cid, cls, text, style, x, y, cx, cy = want
            same = (got["id"], got["class"], got["text"], got["style"], got["exstyle"],
                    got["rect"]) == (cid, cls, text, style, 0, (x, y, cx, cy))
            check(same, "%d: control %d %r: style 0x%08X at %s" % (
                number, got["id"], got["text"], got["style"], got["rect"]))

    group = found[(RT_GROUP_ICON, 132)]
    _, kind, count = struct.unpack_from("<HHH", group, 0)
    entries = [struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i) for i in range(count)]
    sizes = sorted((w, h, bits) for w, h, _, _, _, bits, _, _ in entries)
    check(kind == 1 and sizes == [(16, 16, 24), (32, 32, 24), (48, 48, 24)],
          "icon group 132: %s" % sizes)
    for entry in entries:
        image = found[(RT_ICON, entry[7])]
        _, width, height, _, bits = struct.unpack_from("<IiiHH", image, 0)
        check((width, height, bits) == (entry[0], 2 * entry[1], 24),
              "icon image %d is a %dx%d DIB at %d bits" % (entry[7], width, height // 2, bits))

    manifest = found[(RT_MANIFEST, 1)].decode("utf-8")
    check('level="asInvoker"' in manifest and 'uiAccess="false"' in manifest,
          "manifest 1: asInvoker, no UI access")

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
