"""A desktop of the test's own for driving the program from outside its process.

A fresh Xvfb display (its number chosen by Xvfb itself, so that tests running side by side never
share one), openbox on it so that windows are maximized and placed the same way every run, and
xdotool and ImageMagick for the user's hands and eyes. Everything waits for what it expects with
a deadline; nothing sleeps for a fixed time to let the program catch up.
"""

import os
import re
import select
import shutil
import subprocess
import tempfile
import time

# Generous: under a loaded CI machine a window may take many seconds to come up, while a wait that
# succeeds returns at once.
DEADLINE = 60.0
POLL = 0.05

SCREEN = (1920, 1080)


class DesktopError(AssertionError):
    pass


def wait_until(condition, what, deadline=DEADLINE):
    """Calls `condition` until it returns something true, and returns that; fails after `deadline`."""
    end = time.monotonic() + deadline
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > end:
            raise DesktopError("gave up waiting for " + what)
        time.sleep(POLL)


def _ere_literal(text):
    """The POSIX extended regular expression that matches exactly `text` (xdotool's --name)."""
    return "^" + re.sub(r"([.\[\](){}*+?|^$\\])", r"\\\1", text) + "$"


class Image:
    """An RGB screenshot, read from ImageMagick's PPM output."""

    def __init__(self, width, height, pixels):
        self.width = width
        self.height = height
        self.pixels = pixels

    @staticmethod
    def from_ppm(data):
        # P6, then width, height and the maximum value as text, then one byte per channel.
        fields = []
        position = 0
        while len(fields) < 4:
            while data[position:position + 1].isspace():
                position += 1
            if data[position:position + 1] == b"#":
                position = data.index(b"\n", position)
                continue
            end = position
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[position:end])
            position = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise DesktopError("not an 8-bit PPM screenshot")
        width, height = int(fields[1]), int(fields[2])
        pixels = data[position + 1:position + 1 + width * height * 3]
        if len(pixels) != width * height * 3:
            raise DesktopError("screenshot is cut short")
        return Image(width, height, pixels)

    def pixel(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.pixels[offset:offset + 3])

    def crop(self, x, y, width, height):
        rows = [self.pixels[((y + row) * self.width + x) * 3:((y + row) * self.width + x + width) * 3]
                for row in range(height)]
        return Image(width, height, b"".join(rows))

    def colours(self):
        """Every pixel's colour, row by row."""
        data = self.pixels
        return (tuple(data[i:i + 3]) for i in range(0, len(data), 3))

    def most_common_colour(self):
        counts = {}
        for colour in self.colours():
            counts[colour] = counts.get(colour, 0) + 1
        return max(counts, key=counts.get)

    def count_near(self, colour, tolerance):
        """How many pixels lie within `tolerance` of `colour` in every channel."""
        # One bit per pixel and channel, then the three channels' bits joined: done by the
        # interpreter's bytes and integers, not pixel by pixel in Python.
        near = -1
        for channel, value in enumerate(colour):
            table = bytes(1 if abs(v - value) <= tolerance else 0 for v in range(256))
            near &= int.from_bytes(self.pixels[channel::3].translate(table), "big")
        return bin(near).count("1")

    def sample(self, step):
        """Every `step`th pixel of every `step`th row: a picture `step` squared times smaller."""
        rows = [self.pixels[y * self.width * 3:(y + 1) * self.width * 3] for y in range(0, self.height, step)]
        pixels = b"".join(b"".join(row[i:i + 3] for i in range(0, len(row), 3 * step)) for row in rows)
        return Image(len(rows[0]) // (3 * step) + (1 if (len(rows[0]) // 3) % step else 0), len(rows), pixels)

    def count_unlike(self, colour, tolerance=8):
        return self.width * self.height - self.count_near(colour, tolerance)

    def digest(self):
        return hash(self.pixels)


class Desktop:
    """An X display with openbox, and the means to look at it and act on it."""

    def __init__(self, home):
        self.home = home
        self.display = None
        self._xvfb = None
        self._openbox = None
        self._logs = tempfile.mkdtemp(prefix="qv-desktop-")

    def __enter__(self):
        try:
            self._start_xvfb()
            self._start_openbox()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def environment(self, **extra):
        """The environment a program on this desktop gets: this display, the test's HOME, and no
        desktop integration, so that Qt uses its own dialogs."""
        env = {k: v for k, v in os.environ.items()
               if k not in ("XDG_CURRENT_DESKTOP", "QT_QPA_PLATFORMTHEME", "DESKTOP_SESSION", "WAYLAND_DISPLAY",
                            "QT_QPA_PLATFORM", "XAUTHORITY")}
        env.update(DISPLAY=self.display, HOME=str(self.home), QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8",
                   XDG_CONFIG_HOME=os.path.join(str(self.home), ".config"),
                   XDG_RUNTIME_DIR=self._runtime_dir())
        env.update(extra)
        return env

    def _runtime_dir(self):
        path = os.path.join(self._logs, "runtime")
        os.makedirs(path, mode=0o700, exist_ok=True)
        return path

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        width, height = SCREEN
        with open(os.path.join(self._logs, "xvfb.log"), "wb") as log:
            self._xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
                 "-noreset"],
                pass_fds=(write_end,), stdout=log, stderr=log)
        os.close(write_end)
        number = b""
        end = time.monotonic() + DEADLINE
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            while not number.endswith(b"\n"):
                left = end - time.monotonic()
                if left <= 0 or self._xvfb.poll() is not None:
                    raise DesktopError(f"gave up waiting for Xvfb to report its display: {self._log('xvfb.log')}")
                # A server that hangs before it writes would leave a plain read waiting for ever.
                if not select.select([pipe], [], [], min(left, POLL * 10))[0]:
                    continue
                chunk = pipe.read(16)
                if not chunk:
                    raise DesktopError("Xvfb did not report its display: " + self._log("xvfb.log"))
                number += chunk
        self.display = ":" + number.decode().strip()

    def _start_openbox(self):
        with open(os.path.join(self._logs, "openbox.log"), "wb") as log:
            self._openbox = subprocess.Popen(["openbox", "--sm-disable"], env=self.environment(), stdout=log,
                                             stderr=log)
        wait_until(lambda: "window id" in self._run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False),
                   "openbox to manage the display")
        # A keyboard with umlauts on keys of their own: xdotool types a letter that the layout lacks
        # by remapping a spare key for an instant, and Qt reads such a key under the mapping that
        # follows, so that the letter is lost now and then.
        self._run(["setxkbmap", "-layout", "de"])

    def _log(self, name):
        try:
            with open(os.path.join(self._logs, name), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def close(self):
        for process in (self._openbox, self._xvfb):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self._openbox = self._xvfb = None
        shutil.rmtree(self._logs, ignore_errors=True)

    def _run(self, command, check=True, timeout=DEADLINE, input=None):
        result = subprocess.run(command, env=self.environment(), capture_output=True, timeout=timeout, input=input)
        if check and result.returncode != 0:
            raise DesktopError(f"{command[0]} failed ({result.returncode}): {result.stderr.decode(errors='replace')}")
        return result.stdout.decode(errors="replace")

    # Windows

    def find_windows(self, title):
        """The ids of the mapped windows titled exactly `title` (none is no error)."""
        return self._search("--name", _ere_literal(title))

    def wait_for_window(self, title, deadline=DEADLINE):
        """The id of the mapped window titled exactly `title`, once it is there and has the keyboard
        (what is typed into a window that does not have it yet is lost)."""
        # A search of its own each time: xdotool's --sync search gives up when some other window
        # goes while it looks.
        try:
            window = wait_until(lambda: self.find_windows(title), f'window "{title}"', deadline)[0]
        except DesktopError:
            raise DesktopError(f'no window "{title}" within {deadline} s; there are: {self.window_titles()}')
        wait_until(lambda: self.active_window() == window, f'window "{title}" to have the keyboard', deadline)
        return window

    def active_window(self):
        output = self._run(["xdotool", "getactivewindow"], check=False).split()
        return int(output[0]) if output else None

    def _search(self, *criteria):
        """The ids of the mapped windows that match xdotool's `criteria` (none is no error). A search
        that trips over a window going just then reports an X error and may have left windows out,
        so that a window would seem gone that is not: it is asked again."""
        def answer():
            result = subprocess.run(["xdotool", "search", "--onlyvisible", *criteria], env=self.environment(),
                                    capture_output=True, timeout=DEADLINE)
            if result.stderr.strip():
                return None
            return [int(line) for line in result.stdout.split()],

        return wait_until(answer, "a window search without X errors")[0]

    def windows_of(self, pid):
        """The mapped windows of the program with process id `pid`: its own windows, dialogs and
        open menus."""
        return self._search("--pid", str(pid))

    def popups_of(self, pid):
        """The program's open popups (a menu bar's menu, a submenu): its mapped windows that the
        window manager leaves alone. Not told by their window type, which Qt sets on the first
        menu it shows and leaves "normal" on a menu shown again."""
        return {window for window in self.windows_of(pid)
                if "Override Redirect State: yes" in self._run(["xwininfo", "-id", str(window)], check=False)}

    def wait_for_window_gone(self, window, deadline=DEADLINE):
        wait_until(lambda: window not in self.visible_windows(), f"window {window} to close", deadline)

    def visible_windows(self):
        return self._search("--name", "")

    def window_titles(self):
        titles = []
        for window in self.visible_windows():
            name = self._run(["xdotool", "getwindowname", str(window)], check=False).strip()
            if name:
                titles.append(name)
        return titles

    def geometry(self, window):
        """(x, y, width, height) of the window's own area on the screen, without the frame."""
        # xwininfo, since xdotool's getwindowgeometry counts a reparenting manager's frame twice.
        output = self._run(["xwininfo", "-id", str(window)])
        values = {}
        for line in output.splitlines():
            if ":" in line:
                name, _, value = line.strip().partition(":")
                values[name] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]), int(values["Width"]),
                int(values["Height"]))

    def property(self, window, name, raw=False):
        """The window's property as xprop prints it; `raw` prints 32-bit values as numbers."""
        form = ["-notype", "32c", name] if raw else [name]
        return self._run(["xprop", "-id", str(window), *form], check=False)

    def close_window(self, window, deadline=DEADLINE):
        """The window manager's close, as the title bar's close box does it: the desktop's request
        to close the window, which openbox turns into WM_DELETE_WINDOW. Not Alt+F4: once the layout
        is set, the first key pressed makes the server switch the keyboard to the keymap of
        xdotool's own device and openbox rebind its keys, and a key that comes meanwhile reaches
        the program instead, where it does nothing. Waits until the window goes or its program
        shows a window it did not show before (a box the close asked for)."""
        pid = self._run(["xdotool", "getwindowpid", str(window)], check=False).strip()
        before = set(self.windows_of(pid)) if pid else set()

        def answered():
            if window not in self.visible_windows():
                return True
            return bool(pid) and bool(set(self.windows_of(pid)) - before)

        self._run(["wmctrl", "-i", "-c", str(window)])
        wait_until(answered, f"window {window} to close or its program to show a box", deadline)

    # Hands

    def move(self, x, y):
        # Not xdotool's --sync, which waits some 15 s for a move when the pointer is there already.
        self._run(["xdotool", "mousemove", str(x), str(y)])
        wait_until(lambda: self.pointer() == (x, y), f"the pointer at {x}, {y}")

    def pointer(self):
        fields = dict(field.split(":") for field in self._run(["xdotool", "getmouselocation"]).split())
        return int(fields["x"]), int(fields["y"])

    def click(self, x, y, button=1, modifiers=()):
        self.move(x, y)
        for key in modifiers:
            self._run(["xdotool", "keydown", key])
        self._run(["xdotool", "click", str(button)])
        for key in reversed(modifiers):
            self._run(["xdotool", "keyup", key])

    def drag(self, start, end, steps=20, button=1):
        self.move(*start)
        self._run(["xdotool", "mousedown", str(button)])
        for step in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * step // steps
            y = start[1] + (end[1] - start[1]) * step // steps
            self.move(x, y)
        self._run(["xdotool", "mouseup", str(button)])

    def key(self, *keys):
        self._run(["xdotool", "key", "--delay", "30", *keys])

    def type(self, text):
        self._run(["xdotool", "type", "--delay", "20", "--", text])

    # Eyes

    def screenshot(self, window):
        return Image.from_ppm(subprocess.run(["import", "-silent", "-window", str(window), "-depth", "8", "ppm:-"],
                                             env=self.environment(), capture_output=True, check=True,
                                             timeout=DEADLINE).stdout)

    def picture_at_rest(self, window, unlike=None, deadline=DEADLINE):
        """The window's picture once it is drawn to its end (the same twice running) and, when
        `unlike` is given, differs from that picture."""
        def settled():
            try:
                first = self.screenshot(window)
                if unlike and first.pixels == unlike.pixels:
                    return None
                return first if self.screenshot(window).pixels == first.pixels else None
            except subprocess.CalledProcessError:
                # Not mapped yet, or gone just now: looked at again.
                return None

        return wait_until(settled, f"window {window} to be drawn anew", deadline)

    def save_screen(self, path):
        """The whole screen as an image file, for a person looking into a failure."""
        subprocess.run(["import", "-silent", "-window", "root", str(path)], env=self.environment(), check=False,
                       timeout=DEADLINE)
