#!/usr/bin/python3
"""End-to-end test of quorvel.exe under Wine, worked as a user would.

    /usr/bin/python3 tests/win32/win32_e2e.py --build build/mingw \
        --cli build/default/app/cli/quorvel-cli [--screenshots DIR]

Starts a virtual X display (Xvfb), a Wine prefix of its own with a Wine
virtual desktop, and quorvel.exe in it. Every click is real X input
(xdotool) on the real controls, every key goes through the system's input
queue (SendInput); the windows are read back with quorvel-probe.exe, a small
Win32 program run under the same Wine, which also does the typing. The TGA
files are compared with the pixels of the generated PNG files and, where the
pictures are resampled, with what the native command-line tool writes for
the same options.

A second run, in a prefix without the virtual desktop, starts quorvel.exe
with files and a folder on its command line and then drags files onto its
window from an X program (--drag-source, tests/qt/drag_source.cpp): Wine
turns the XDND drop into the WM_DROPFILES the shell would send. In a virtual
desktop the drop is taken by Wine's desktop process, whose drop handle is
not valid in the program that receives it, so that run has no desktop.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

from PIL import Image

MAIN = "Quorvel free converter"
ABOUT = "About"
OPEN = "Open"
CAPTION = "Quorvel converter"
IDLE = "- - n o  p r o c e s s e s - -"

ID_CONVERT, ID_ABOUT, ID_SELECT = 1, 128, 1000
ID_COUNT, ID_STATUS, ID_RESAMPLING = 1003, 1004, 1005
ID_WIDTH, ID_HEIGHT, ID_METHODS = 1006, 1007, 1009
ID_UNCOMPRESSED, ID_RLE = 1010, 1011
ID_ABOUT_TEXT, ID_OK = 1011, 1
# The file name field of the open-file dialog (an edit inside a combo box).
OPEN_NAME_CLASS, OPEN_NAME_ID = "Edit", 1148

DESKTOP = "1024x768"


class Failures:
    def __init__(self):
        self.items = []

    def check(self, condition, what):
        status = "ok  " if condition else "FAIL"
        print("  %s %s" % (status, what), flush=True)
        if not condition:
            self.items.append(what)
        return condition

    def equal(self, got, want, what):
        ok = got == want
        self.check(ok, what if ok else "%s: got %r, want %r" % (what, got, want))
        return ok


class Session:
    """Xvfb, the Wine prefix and the helpers that act and look."""

    def __init__(self, build, work, desktop=True, prefix="wineprefix"):
        self.build = build
        self.work = work
        self.desktop = desktop
        self.probe_exe = os.path.join(build, "tests", "win32", "quorvel-probe.exe")
        self.quorvel_exe = os.path.join(build, "app", "win32", "quorvel.exe")
        self.env = dict(os.environ)
        self.env.update({
            "WINEPREFIX": os.path.join(work, prefix),
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
        })
        self.xvfb = None
        self.program = None

    # -- set-up ---------------------------------------------------------
    def start_display(self):
        for number in range(90, 130):
            if not os.path.exists("/tmp/.X%d-lock" % number) and \
                    not os.path.exists("/tmp/.X11-unix/X%d" % number):
                break
        else:
            raise RuntimeError("no free X display number")
        self.env["DISPLAY"] = ":%d" % number
        self.xvfb = subprocess.Popen(
            ["Xvfb", ":%d" % number, "-screen", "0", DESKTOP + "x24", "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists("/tmp/.X11-unix/X%d" % number):
                return
            time.sleep(0.05)
        raise RuntimeError("Xvfb did not start")

    def prepare_prefix(self):
        prefix = self.env["WINEPREFIX"]
        # A Wine server left over from an interrupted run still serves the
        # prefix on a display that is gone; end it first.
        subprocess.run(["wineserver", "-k"], env=self.env, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        marker = os.path.join(prefix, ".quorvel-e2e-ready")
        if os.path.exists(marker):
            return
        shutil.rmtree(prefix, ignore_errors=True)
        os.makedirs(prefix)
        quiet = dict(self.env, DISPLAY="")
        subprocess.run(["wineboot", "-i"], env=quiet, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        # One virtual desktop window: Wine draws the captions and close
        # boxes itself, and there is no window manager to need.
        for key, name, value in (
                (r"HKCU\Software\Wine\Explorer", "Desktop", "Default"),
                (r"HKCU\Software\Wine\Explorer\Desktops", "Default", DESKTOP)) if self.desktop else ():
            subprocess.run(["wine", "reg", "add", key, "/v", name, "/d", value, "/f"], env=quiet,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        subprocess.run(["wineserver", "-w"], env=quiet, check=False)
        # The caption buttons' glyphs come from Wine's Marlett font.
        marlett = "/usr/share/wine/fonts/marlett.ttf"
        fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
        if os.path.exists(marlett) and os.path.isdir(fonts):
            shutil.copy(marlett, fonts)
        open(marker, "w").close()

    def stop(self):
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        subprocess.run(["wineserver", "-k"], env=self.env, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()

    # -- the program ----------------------------------------------------
    def launch(self, arguments=(), cwd=None):
        # The server first, detached from every output of ours.
        subprocess.run(["wineserver", "-p"], env=self.env, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.program = subprocess.Popen(["wine", self.quorvel_exe] + list(arguments),
                                        env=self.env, cwd=cwd, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def exit_code(self, timeout):
        try:
            return self.program.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    # -- looking --------------------------------------------------------
    def probe(self, *args, allow_fail=False):
        # Output goes through files, not pipes: Wine's own processes started
        # along the way (the server, the desktop) inherit the handles and
        # would hold a pipe open long after the probe has ended.
        with tempfile.TemporaryFile("w+", errors="replace") as out, \
                tempfile.TemporaryFile("w+", errors="replace") as err:
            code = subprocess.run(["wine", self.probe_exe] + [str(a) for a in args],
                                  env=self.env, stdout=out, stderr=err, check=False).returncode
            out.seek(0)
            err.seek(0)
            stdout, stderr = out.read(), err.read()
        if code != 0 and not allow_fail:
            raise RuntimeError("probe %s failed: %s" % (" ".join(map(str, args)), stderr.strip()))
        return code, stdout

    def point(self, *args):
        _, out = self.probe(*args)
        x, y = out.split()[:2]
        return int(x), int(y)

    def controls(self, caption):
        """{id: (class, enabled, checked, text, extra fields)}; the first
        control of an id wins (the static -1 ones are not looked up)."""
        _, out = self.probe("controls", caption)
        table = {}
        for line in out.splitlines():
            fields = line.split("\t")
            cid = int(fields[0])
            if cid not in table:
                table[cid] = (fields[1], fields[2] == "1", fields[3], unescape(fields[4]),
                              [unescape(f) for f in fields[5:]])
        return table

    def text(self, caption, cid):
        return self.controls(caption)[cid][3]

    def window_rect(self, caption):
        _, out = self.probe("find", caption)
        return tuple(int(v) for v in out.split()[:4])

    def exists(self, caption):
        code, _ = self.probe("gone", caption, allow_fail=True)
        return code != 0

    def message_box(self, wait_ms=20000):
        """(caption, text, icon, x, y) of the open message box, or None;
        x, y is the middle of its button."""
        code, out = self.probe("msgbox", wait_ms, allow_fail=True)
        if code != 0:
            return None
        caption, text, x, y, left, top, width, height = out.rstrip("\n").split("\t")
        icon = self.icon_kind(int(left), int(top), int(width), int(height))
        return unescape(caption), unescape(text), icon, int(x), int(y)

    def icon_kind(self, left, top, width, height):
        """Which standard icon is on the screen there, told by its colour:
        the error icon is a red disc, the information icon a blue one."""
        if width <= 0 or height <= 0:
            return "none"
        with tempfile.NamedTemporaryFile(suffix=".png") as shot:
            subprocess.run(["/usr/bin/import", "-window", "root", "-crop",
                            "%dx%d+%d+%d" % (width, height, left, top), "+repage", shot.name],
                           env=self.env, check=True)
            with Image.open(shot.name) as image:
                pixels = list(image.convert("RGB").getdata())
        red = sum(1 for r, g, b in pixels if r > 150 and g < 90 and b < 90)
        blue = sum(1 for r, g, b in pixels if b > 150 and r < 90)
        if red > len(pixels) // 8 and red > 2 * blue:
            return "error"
        if blue > len(pixels) // 8 and blue > 2 * red:
            return "information"
        return "other"

    # -- acting ---------------------------------------------------------
    def xdo(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, check=True)

    def click(self, x, y):
        self.xdo("mousemove", x, y, "click", 1)
        time.sleep(0.3)

    def click_control(self, caption, cid):
        self.click(*self.point("center", caption, cid))

    def keys(self, *names):
        self.probe("key", *names)
        time.sleep(0.3)

    def type(self, text):
        self.probe("type", text)
        time.sleep(0.2)

    def replace_field(self, caption, cid, text):
        """Click into an edit field, select its text, type the new one."""
        self.click_control(caption, cid)
        self.keys("End", "shift+Home", "BackSpace")
        if text:
            self.type(text)

    def drag_files(self, drag_source, paths, caption, cid, at=None):
        """Drags paths from the X drag source onto control cid of the window
        (or onto the screen point at) with real pointer input; True when the
        window took the drop."""
        source = subprocess.Popen([drag_source] + paths, env=dict(self.env, QT_QPA_PLATFORM="xcb"),
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            if source.stdout.readline().strip() != "ready":
                raise RuntimeError("the drag source did not start")
            time.sleep(0.5)
            x, y = at or self.point("center", caption, cid)
            # The source's window lies at the screen's top left corner.
            self.xdo("mousemove", 40, 30)
            time.sleep(0.2)
            self.xdo("mousedown", 1)
            for step in range(1, 11):
                self.xdo("mousemove", 40 + (x - 40) * step // 10, 30 + (y - 30) * step // 10)
                time.sleep(0.05)
            time.sleep(0.3)
            self.xdo("mouseup", 1)
            out, _ = source.communicate(timeout=20)
        finally:
            if source.poll() is None:
                source.kill()
                source.wait()
        time.sleep(0.5)
        return out.strip() not in ("", "dropped 0")

    def cursor_over(self, x, y):
        """The pointer's shape (x11_cursor.py's line) with the pointer at x, y."""
        self.xdo("mousemove", x, y)
        self.xdo("mousemove", x + 1, y)
        time.sleep(0.4)
        return subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__),
                                                            "x11_cursor.py")],
                              env=self.env, capture_output=True, text=True, check=True).stdout.strip()

    def screenshot(self, caption, path):
        left, top, width, height = self.window_rect(caption)
        subprocess.run(["/usr/bin/import", "-window", "root", "-crop",
                        "%dx%d+%d+%d" % (width, height, left, top), "+repage", path],
                       env=self.env, check=True)


def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append({"n": "\n", "r": "\r", "t": "\t", "\\": "\\"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def windows_path(path):
    """Wine's Z: drive is the Unix root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# -- test images ------------------------------------------------------------

def make_inputs(folder):
    """The files the batch converts, and the pixels the RGBA ones hold."""
    os.makedirs(folder, exist_ok=True)
    # A small RGBA picture with a run (for RLE packets), distinct alphas and
    # a fully transparent pixel whose colour must survive.
    small = [
        [(255, 0, 0, 255), (255, 0, 0, 255), (255, 0, 0, 255), (0, 255, 0, 128), (0, 0, 255, 0)],
        [(10, 20, 30, 40), (50, 60, 70, 80), (90, 100, 110, 120), (1, 2, 3, 4), (5, 6, 7, 8)],
        [(0, 0, 0, 255), (255, 255, 255, 255), (128, 128, 128, 200), (7, 7, 7, 7), (9, 9, 9, 9)],
    ]
    image = Image.new("RGBA", (5, 3))
    image.putdata([p for row in small for p in row])
    image.save(os.path.join(folder, "a_rgba.png"))
    # A larger RGBA gradient for the resamplers.
    width, height = 40, 30
    big = Image.new("RGBA", (width, height))
    big.putdata([((x * 6) & 255, (y * 8) & 255, (x * y) & 255, 255 - x * 3)
                 for y in range(height) for x in range(width)])
    big.save(os.path.join(folder, "d_gradient.png"))
    # An RGB picture: decoded fine, refused by the 32-bit test.
    Image.new("RGB", (4, 4), (12, 34, 56)).save(os.path.join(folder, "b_rgb.png"))
    # Not a PNG at all.
    with open(os.path.join(folder, "c_corrupt.png"), "wb") as out:
        out.write(b"this is not a PNG file, only its name says so\n")
    # A PNG whose chunks are sound but whose compressed data is damaged.
    write_damaged_png(os.path.join(folder, "e_damaged.png"))
    return {"a_rgba": (5, 3, [p for row in small for p in row])}


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(
        ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_damaged_png(path):
    header = struct.pack(">IIBBBBB", 8, 8, 8, 6, 0, 0, 0)
    # A zlib header, then a block with the reserved type 3: the stream is
    # invalid, the chunk and its CRC are not.
    idat = bytes([0x78, 0x9C, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF])
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", idat) +
                  chunk(b"IEND", b""))


def read_tga(path):
    """(image type, descriptor, width, height, RGBA pixels top row first),
    the pixels as an independent reader (PIL) sees them."""
    with open(path, "rb") as f:
        head = f.read(18)
    image_type, descriptor = head[2], head[17]
    width, height = struct.unpack("<HH", head[12:16])
    with Image.open(path) as image:
        pixels = list(image.convert("RGBA").getdata())
    return image_type, descriptor, width, height, pixels


# -- the run ----------------------------------------------------------------

def select_files(s, f, names, folder):
    """Select Files, then in the real open-file dialog go to folder and open
    the names; returns the count label afterwards."""
    s.click_control(MAIN, ID_SELECT)
    wait_answering(s, OPEN)
    name_field = s.point("dialog", OPEN, OPEN_NAME_CLASS, OPEN_NAME_ID)
    s.click(*name_field)
    s.keys("End", "shift+Home", "BackSpace")
    s.type(windows_path(folder))
    s.keys("Return")
    # The dialog changes folder; give it time to list the new one.
    time.sleep(1.0)
    s.click(*name_field)
    s.keys("End", "shift+Home", "BackSpace")
    if len(names) == 1:
        s.type(names[0])
    else:
        s.type(" ".join('"%s"' % n for n in names))
    s.keys("Return")
    f.check(not s.exists(OPEN), "the open-file dialog closes on Open")
    return s.text(MAIN, ID_COUNT)


def convert_and_read_messages(s, f, close_while_busy=False, last="Completed!", wait_ms=20000,
                              at_first_box=None):
    """Click Convert; read and dismiss every message box up to the one that
    says last; returns [(caption, text, icon)] and the status lines seen
    while each box was open."""
    s.click_control(MAIN, ID_CONVERT)
    seen, statuses = [], []
    for _ in range(12):
        box = s.message_box(wait_ms)
        if box is None:
            f.check(False, "a message box follows Convert")
            break
        caption, text, icon, x, y = box
        seen.append((caption, text, icon))
        statuses.append(s.text(MAIN, ID_STATUS))
        if at_first_box and len(seen) == 1:
            at_first_box(box)
        if close_while_busy and len(seen) == 1:
            # The wait cursor over the dialog, the box's own arrow over it.
            left, top, width, height = s.window_rect(MAIN)
            f.check(s.cursor_over(left + 6, top + height // 2) != s.idle_cursor,
                    "the pointer changes over the dialog while the batch runs")
            f.equal(s.cursor_over(x, y), s.idle_cursor, "the arrow over the message box")
            # The import's message box has no owner, so the main window
            # still takes clicks: its close box must be refused while busy.
            s.click(*s.point("closebox", MAIN))
            f.check(s.exists(MAIN), "the close box is refused while the batch runs")
            box = s.message_box(2000)
            f.check(box is not None and box[1] == text, "the same message box is still open")
            # The click raised the main window over the box; switch back.
            s.probe("raisebox")
            time.sleep(0.3)
            x, y = box[3], box[4]
        s.click(x, y)
        time.sleep(0.3)
        if text == last:
            break
    return seen, statuses


def expected_errors(folder):
    return [
        (CAPTION, "Error: 24 bit file instead of 32 bit.", "error"),
        (CAPTION, "Error: couldn't load PNG file '%s'" % windows_path(
            os.path.join(folder, "c_corrupt.png")), "error"),
        (CAPTION, "Error: couldn't decode PNG file '%s'" % windows_path(
            os.path.join(folder, "e_damaged.png")), "error"),
        (CAPTION, "Completed!", "information"),
    ]


def native_reference(cli, folder, reference, options):
    """What the native command-line tool writes for the RGBA inputs."""
    shutil.rmtree(reference, ignore_errors=True)
    os.makedirs(reference)
    for name in ("a_rgba.png", "d_gradient.png"):
        shutil.copy(os.path.join(folder, name), reference)
    subprocess.run([cli, "--quiet"] + options +
                   [os.path.join(reference, n) for n in ("a_rgba.png", "d_gradient.png")],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return {n: open(os.path.join(reference, n + ".tga"), "rb").read()
            for n in ("a_rgba", "d_gradient")}


def tga_outputs(folder):
    return sorted(n for n in os.listdir(folder) if n.endswith(".tga"))


MANY_FILES = 2000
# How long the open-file dialog may stay busy (2000 names, a loaded
# machine); one probe gives up after 20 seconds.
BUSY_DIALOG_WAIT_S = 180


def wait_answering(s, caption):
    """Waits until the window answers messages again: the probe finds a
    window by asking its caption, which a busy window does not answer."""
    deadline = time.monotonic() + BUSY_DIALOG_WAIT_S
    while True:
        code, _ = s.probe("find", caption, allow_fail=True)
        if code == 0:
            return
        if time.monotonic() > deadline:
            s.probe("find", caption)


def select_many(s, f, work):
    """All of a folder of 2000 files picked in the open-file dialog: some
    30,000 bytes of names, nine times what a 3260-byte buffer holds; then
    converted, one TGA file each."""
    folder = os.path.join(work, "many")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    seed = os.path.join(work, "in", "a_rgba.png")
    for i in range(MANY_FILES):
        os.link(seed, os.path.join(folder, "frame_%04d.png" % i))
    s.click_control(MAIN, ID_SELECT)
    wait_answering(s, OPEN)
    name_field = s.point("dialog", OPEN, OPEN_NAME_CLASS, OPEN_NAME_ID)
    s.click(*name_field)
    s.keys("End", "shift+Home", "BackSpace")
    s.type(windows_path(folder))
    s.keys("Return")
    time.sleep(2.0)
    # The first file clicked, then Shift+End: every file of the folder. The
    # dialog answers no messages while it gathers the names.
    s.click(*s.point("dialog", OPEN, "SysListView32", 1))
    s.keys("Home", "shift+End")
    wait_answering(s, OPEN)
    s.click(*s.point("dialog", OPEN, "Button", 1))
    f.check(not s.exists(OPEN), "the open-file dialog closes on Open")
    f.equal(s.text(MAIN, ID_COUNT), str(MANY_FILES), "all 2000 files selected")
    seen, _ = convert_and_read_messages(s, f, wait_ms=180000)
    f.equal([m[1] for m in seen], ["Completed!"], "converted without a message")
    f.equal(len([n for n in os.listdir(folder) if n.endswith(".tga")]), MANY_FILES,
            "one TGA file for each")
    shutil.rmtree(folder, ignore_errors=True)


def screenshots_at_dpi(args, f, work, shots):
    """The main dialog at 96 and 144 DPI (Wine's LogPixels): the dialog units
    scale the window by half again, and the idle status line shows whole.
    The prefix is left at 96."""
    widths = {}
    for dpi in (144, 96):
        s = Session(os.path.abspath(args.build), work)
        try:
            s.start_display()
            s.prepare_prefix()
            subprocess.run(["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                            "/t", "REG_DWORD", "/d", str(dpi), "/f"], env=s.env, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "-w"], env=s.env, check=False)
            s.launch()
            s.probe("find", MAIN)
            time.sleep(1.0)
            widths[dpi] = s.window_rect(MAIN)[2]
            f.equal(s.text(MAIN, ID_STATUS), IDLE, "idle status at %d DPI" % dpi)
            s.screenshot(MAIN, os.path.join(shots, "screenshot-win32-main-%ddpi.png" % dpi))
            s.click(*s.point("closebox", MAIN))
            s.exit_code(20)
        finally:
            s.stop()
    ratio = widths[144] / widths[96]
    f.check(1.35 < ratio < 1.65, "the dialog at 144 DPI is %.2f times as wide as at 96" % ratio)


def run_outside_dialog(args, f, work):
    """Files from the command line and from drops, in a prefix without the
    virtual desktop."""
    folder = os.path.join(work, "paths")
    shutil.rmtree(folder, ignore_errors=True)
    make_inputs(os.path.join(folder, "art"))
    os.makedirs(os.path.join(folder, "other"))
    shutil.copy(os.path.join(folder, "art", "a_rgba.png"), os.path.join(folder, "loose.png"))
    shutil.copy(os.path.join(folder, "art", "d_gradient.png"), os.path.join(folder, "other", "Z.PNG"))
    with open(os.path.join(folder, "other", "notes.txt"), "w") as notes:
        notes.write("not a picture\n")

    s = Session(os.path.abspath(args.build), work, desktop=False, prefix="wineprefix-plain")
    try:
        s.start_display()
        s.prepare_prefix()
        print("files on the command line")
        # A relative name, resolved against the folder the program starts
        # in, and a folder, which gives its PNG files by name.
        s.launch(["loose.png", windows_path(os.path.join(folder, "other"))], cwd=folder)
        s.probe("find", MAIN)
        time.sleep(0.5)
        f.equal(s.text(MAIN, ID_COUNT), "2", "quorvel.exe loose.png other starts with 2 files")
        seen, _ = convert_and_read_messages(s, f)
        f.equal([m[1] for m in seen], ["Completed!"], "both converted without a message")
        f.equal(sorted(n for n in os.listdir(folder) if n.endswith(".tga")), ["loose.tga"],
                "loose.png converted beside itself")
        f.equal(sorted(os.listdir(os.path.join(folder, "other"))), ["Z.PNG", "Z.tga", "notes.txt"],
                "the folder's PNG file converted, the text file left alone")
        f.equal(read_tga(os.path.join(folder, "loose.tga"))[4], make_inputs_pixels(),
                "the converted pixels are the PNG's")

        if not args.drag_source:
            print("  no --drag-source: the drops are not tried")
            return
        print("drag and drop")
        # Over the count label; the drop goes to the dialog, as from Explorer.
        took = s.drag_files(args.drag_source, [os.path.join(folder, "art"),
                                               os.path.join(folder, "loose.png")], MAIN, ID_STATUS)
        f.check(took, "the window takes a drop of files")
        f.equal(s.text(MAIN, ID_COUNT), "6", "the folder's 5 PNG files and the loose file selected")

        def drop_while_busy(box):
            # The import's box has no owner: the dialog beside it is enabled
            # and the drop reaches it, during the batch.
            left, top, width, height = s.window_rect(MAIN)
            _, out = s.probe("msgbox", 1000)
            fields = out.rstrip("\n").split("\t")
            _, found = s.probe("find", fields[0])
            bl, bt, bw, bh = (int(v) for v in found.split()[:4])
            for px, py in ((left + 8, top + height // 2), (left + width - 8, top + height // 2),
                           (left + width // 2, top + height - 8)):
                if not (bl <= px < bl + bw and bt <= py < bt + bh):
                    f.check(s.drag_files(args.drag_source, [os.path.join(folder, "loose.png")],
                                         MAIN, ID_COUNT, at=(px, py)),
                            "Wine hands the dialog a drop during the batch")
                    break
            else:
                f.check(False, "a point of the dialog beside the message box")
            f.equal(s.text(MAIN, ID_COUNT), "6", "a drop during the batch changes nothing")

        seen, _ = convert_and_read_messages(s, f, at_first_box=drop_while_busy)
        f.equal(seen, expected_errors(os.path.join(folder, "art")), "the batch of the drop")
        f.equal(tga_outputs(os.path.join(folder, "art")), ["a_rgba.tga", "d_gradient.tga"],
                "the dropped folder's RGBA files written")
        # Dropped on an edit field: the dialog takes it all the same.
        s.click_control(MAIN, ID_RESAMPLING)
        f.check(s.drag_files(args.drag_source, [os.path.join(folder, "other", "Z.PNG")], MAIN,
                             ID_WIDTH), "a drop on a size field")
        f.equal(s.text(MAIN, ID_COUNT), "1", "the second drop replaces the first")
        f.equal(s.text(MAIN, ID_WIDTH), "", "the field took nothing of it")
        # Without a desktop of Wine's the caption is the window manager's,
        # and there is none: the close request goes in as one would send it.
        window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % MAIN],
                                env=s.env, capture_output=True, text=True).stdout.split()
        f.check(len(window) == 1, "one X window for the dialog")
        if window:
            subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "..", "qt",
                                                         "x11_close_window.py"), window[0]],
                           env=s.env, check=True)
        f.equal(s.exit_code(20), 0, "a close request ends the program with exit code 0")
    finally:
        s.stop()


def make_inputs_pixels():
    with tempfile.TemporaryDirectory() as scratch:
        return make_inputs(scratch)["a_rgba"][2]


def run(args):
    f = Failures()
    work = os.path.abspath(os.path.join(args.build, "e2e"))
    folder = os.path.join(work, "in")
    shutil.rmtree(folder, ignore_errors=True)
    known = make_inputs(folder)
    inputs = ["a_rgba.png", "b_rgb.png", "c_corrupt.png", "e_damaged.png", "d_gradient.png"]
    shots = args.screenshots or work
    os.makedirs(shots, exist_ok=True)

    s = Session(os.path.abspath(args.build), work)
    try:
        s.start_display()
        s.prepare_prefix()
        s.launch()
        s.probe("find", MAIN)
        time.sleep(0.5)

        print("start state")
        c = s.controls(MAIN)
        f.equal(c[ID_COUNT][3], "0", "count label")
        f.equal(c[ID_STATUS][3], IDLE, "status line")
        f.equal((c[ID_RLE][2], c[ID_UNCOMPRESSED][2]), ("1", "0"), "RLE output chosen")
        f.equal(c[ID_RESAMPLING][2], "0", "resampling off")
        f.equal([c[i][1] for i in (ID_WIDTH, ID_HEIGHT, ID_METHODS)], [False] * 3,
                "size fields and method list disabled")
        f.equal((c[ID_WIDTH][3], c[ID_HEIGHT][3]), ("", ""), "size fields empty")
        f.equal(c[ID_METHODS][4], ["0", "Bilinear", "Anisotropy HQ"], "method rows, Bilinear selected")

        print("size fields")
        s.click_control(MAIN, ID_RESAMPLING)
        c = s.controls(MAIN)
        f.equal(c[ID_RESAMPLING][2], "1", "resampling checked")
        f.equal([c[i][1] for i in (ID_WIDTH, ID_HEIGHT, ID_METHODS)], [True] * 3,
                "resampling enables its three controls")
        s.replace_field(MAIN, ID_WIDTH, "4096")
        s.keys("Return")
        f.equal(s.text(MAIN, ID_WIDTH), "error", "4096 and Enter turn the width into error")
        # The dialog, given the focus, hands it on to one of its controls
        # (Windows' dialog manager does the same): it only leaves the field.
        f.check(s.probe("focus", MAIN)[1].strip() not in ("1006", "1007"),
                "Enter takes the focus out of the field")
        f.check(s.message_box(500) is None, "no message: nothing is selected yet")
        s.replace_field(MAIN, ID_WIDTH, "512")
        s.keys("Escape")
        f.equal(s.text(MAIN, ID_WIDTH), "512", "512 and Escape stay")
        f.check(s.probe("focus", MAIN)[1].strip() not in ("1006", "1007"),
                "Escape takes the focus out of the field")
        f.check(s.exists(MAIN), "Escape in a size field does not close the window")
        s.click_control(MAIN, ID_RESAMPLING)
        c = s.controls(MAIN)
        f.equal([c[i][1] for i in (ID_WIDTH, ID_HEIGHT, ID_METHODS)], [False] * 3,
                "unchecking disables them again")
        f.equal(c[ID_WIDTH][3], "512", "the typed value stays")

        print("file selection")
        f.equal(select_files(s, f, ["a_rgba.png"], folder), "1", "one file selected")
        f.equal(select_files(s, f, inputs, folder), "5", "several files replace it")
        s.click_control(MAIN, ID_SELECT)
        s.probe("find", OPEN)
        s.keys("Escape")
        f.check(not s.exists(OPEN), "Escape cancels the open-file dialog")
        f.equal(s.text(MAIN, ID_COUNT), "5", "a cancelled dialog keeps the count")

        print("convert with a size error")
        s.click_control(MAIN, ID_RESAMPLING)
        s.replace_field(MAIN, ID_HEIGHT, "abc")
        seen, _ = convert_and_read_messages(s, f, last="Size error, set correct size.")
        f.equal(seen, [(CAPTION, "Size error, set correct size.", "error")], "size error message")
        f.check(s.message_box(1000) is None, "no further message")
        f.equal((s.text(MAIN, ID_WIDTH), s.text(MAIN, ID_HEIGHT)), ("512", "error"),
                "only the invalid field is marked")
        f.equal(tga_outputs(folder), [], "nothing converted")
        s.click_control(MAIN, ID_RESAMPLING)

        print("convert: RLE, no resampling")
        left, top, width, height = s.window_rect(MAIN)
        s.idle_cursor = s.cursor_over(left + 6, top + height // 2)
        seen, statuses = convert_and_read_messages(s, f, close_while_busy=True)
        f.equal(s.cursor_over(left + 6, top + height // 2), s.idle_cursor,
                "the arrow again over the dialog after the batch")
        f.equal(seen, expected_errors(folder), "messages in order")
        f.equal(statuses[:3], ["Processing 0/5"] * 3,
                "a failed file leaves the status line as it was")
        f.equal(s.text(MAIN, ID_STATUS), IDLE, "idle status after the batch")
        f.equal(tga_outputs(folder), ["a_rgba.tga", "d_gradient.tga"], "only RGBA files written")
        width, height, pixels = known["a_rgba"]
        image_type, descriptor, w, h, got = read_tga(os.path.join(folder, "a_rgba.tga"))
        f.equal((image_type, descriptor, w, h), (10, 0, width, height), "RLE TGA header")
        f.equal(got, pixels, "RLE TGA pixels are the PNG's")
        with Image.open(os.path.join(folder, "d_gradient.png")) as png:
            gradient = list(png.convert("RGBA").getdata())
        f.equal(read_tga(os.path.join(folder, "d_gradient.tga"))[4], gradient,
                "RLE TGA pixels of the gradient")
        reference = native_reference(args.cli, folder, os.path.join(work, "ref"), [])
        for name in ("a_rgba", "d_gradient"):
            f.equal(open(os.path.join(folder, name + ".tga"), "rb").read(), reference[name],
                    "%s.tga as the native tool writes it" % name)

        for method, row, rle in (("bilinear", 0, False), ("anisotropy-hq", 1, True)):
            print("convert: %s, %s, resampled to 7x5" % (method, "RLE" if rle else "uncompressed"))
            for name in tga_outputs(folder):
                os.remove(os.path.join(folder, name))
            s.click_control(MAIN, ID_RLE if rle else ID_UNCOMPRESSED)
            s.click_control(MAIN, ID_RESAMPLING)
            s.replace_field(MAIN, ID_WIDTH, "7")
            s.replace_field(MAIN, ID_HEIGHT, "5")
            s.click(*s.point("row", MAIN, ID_METHODS, row))
            seen, _ = convert_and_read_messages(s, f)
            f.equal(seen, expected_errors(folder), "messages in order")
            options = ["--resize", "7x5", "--filter", method] + ([] if rle else ["--uncompressed"])
            reference = native_reference(args.cli, folder, os.path.join(work, "ref"), options)
            for name in ("a_rgba", "d_gradient"):
                path = os.path.join(folder, name + ".tga")
                f.check(os.path.exists(path), "%s.tga written" % name)
                if not os.path.exists(path):
                    continue
                image_type, descriptor, w, h, _ = read_tga(path)
                f.equal((image_type, descriptor, w, h), (10 if rle else 2, 0, 7, 5),
                        "%s.tga header" % name)
                f.equal(open(path, "rb").read(), reference[name],
                        "%s.tga as the native tool writes it" % name)
            s.click_control(MAIN, ID_RESAMPLING)

        print("keyboard")
        s.click_control(MAIN, ID_RESAMPLING)
        s.keys("Escape")
        f.check(s.exists(MAIN), "Escape does not close the window")
        s.screenshot(MAIN, os.path.join(shots, "screenshot-win32-main.png"))

        print("About box")
        s.click_control(MAIN, ID_ABOUT)
        s.probe("find", ABOUT)
        with open(os.path.join(os.path.dirname(__file__), "..", "..", "resources", "about.txt"),
                  "rb") as about:
            want = about.read().decode("latin-1")
        f.equal(s.text(ABOUT, ID_ABOUT_TEXT), want, "the About box shows the unpacked text")
        s.screenshot(ABOUT, os.path.join(shots, "screenshot-win32-about.png"))
        s.keys("Escape")
        f.check(s.exists(ABOUT), "Escape does not close the About box")
        s.click_control(ABOUT, ID_OK)
        f.check(not s.exists(ABOUT), "OK closes the About box")

        print("a large selection")
        select_many(s, f, work)

        print("closing")
        s.click(*s.point("closebox", MAIN))
        f.equal(s.exit_code(20), 0, "the close box ends the program with exit code 0")
    finally:
        s.stop()

    screenshots_at_dpi(args, f, work, shots)
    run_outside_dialog(args, f, work)

    if f.items:
        print("\n%d check(s) failed:" % len(f.items))
        for item in f.items:
            print("  " + item)
        return 1
    print("\nall checks passed")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the mingw build folder")
    parser.add_argument("--cli", required=True, help="the native quorvel-cli")
    parser.add_argument("--screenshots", help="folder for the two screenshots")
    parser.add_argument("--drag-source", help="the X drag source (qt-drag-source)")
    sys.exit(run(parser.parse_args()))


if __name__ == "__main__":
    main()
