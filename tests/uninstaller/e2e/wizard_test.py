#!/usr/bin/python3
"""End-to-end tests of Orvex-Uninstaller: the real program under the test's X
server and window manager, driven through its accessibility tree (AT-SPI) as a
screen reader would, against a real installation made by the test (files,
desktop entries, registry hives in a sandbox).

Usage: wizard_test.py UNINSTALLER RECORD_TOOL SETUP [unittest arguments]

Each case gets its own session bus (the accessibility bus is started from it),
home, temporary folder and hives. Cases that end programs run the uninstaller
in a PID namespace of its own, so that only the test's programs can match the
product's names.
"""
import os
import pwd
import grp
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

UNINSTALLER = os.path.abspath(sys.argv[1])
RECORD_TOOL = os.path.abspath(sys.argv[2])
SETUP = os.path.abspath(sys.argv[3])
del sys.argv[1:4]

if not os.environ.get("DISPLAY"):
    print("wizard_test: skipped: no display; run under scripts/with-display")
    sys.exit(77)

# A private session bus before the accessibility library starts: it finds
# the accessibility bus through it.
_bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                        stdout=subprocess.PIPE, text=True)
os.environ["DBUS_SESSION_BUS_ADDRESS"] = _bus.stdout.readline().strip()
os.environ.pop("NO_AT_BRIDGE", None)  # the sanitized run turns the bridge off; these tests need it
os.environ["GTK_A11Y"] = "atspi"

import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

Atspi.init()

TIMEOUT = 20.0
START_NAME = "立即卸载"
FINISH_NAME = "卸载完成，再见"
CLOSE_NAME = "关闭"
QUIT_NAME = "退出卸载"
CONTINUE_NAME = "继续卸载"
OK_NAME = "确定"
RUNNING_TEXT = "检查到程序正在运行，是否继续卸载？"
STORAGE_TEXT = "注意！请将所有文件提取后再卸载，\n以免出现文件不可用的情况。"


def wait_for(predicate, timeout=TIMEOUT, what="condition"):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    if os.environ.get("ORVEX_E2E_SHOTS"):
        subprocess.run(["import", "-window", "root", os.environ["ORVEX_E2E_SHOTS"]], check=False)
    raise AssertionError(f"timed out waiting for {what}")


def showing(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.SHOWING)
    except Exception:
        return False


def descendants(node, depth=0):
    if node is None or depth > 40:
        return
    try:
        count = node.get_child_count()
    except Exception:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        if child is None:
            continue
        yield child
        yield from descendants(child, depth + 1)


def applications():
    desktop = Atspi.get_desktop(0)
    apps = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_name() == "Orvex-Uninstaller":
                apps.append(app)
        except Exception:
            pass
    return apps


def find(role, name, only_showing=True, apps=None):
    for app in apps if apps is not None else applications():
        for node in descendants(app):
            try:
                if node.get_role() == role and node.get_name() == name:
                    if not only_showing or showing(node):
                        return node
            except Exception:
                continue
    return None


def find_text(text):
    """A label showing the text."""
    for app in applications():
        for node in descendants(app):
            try:
                if node.get_role() == Atspi.Role.LABEL and showing(node):
                    if node.get_name() == text:
                        return node
            except Exception:
                continue
    return None


def button(name):
    return find(Atspi.Role.PUSH_BUTTON, name)


def click(name):
    node = wait_for(lambda: button(name), what=f"button {name}")
    Atspi.Action.do_action(node, 0)


def progress_value():
    bar = find(Atspi.Role.PROGRESS_BAR, "卸载进度", only_showing=False)
    return Atspi.Value.get_current_value(bar) if bar else None


WINDOW_TITLE = "卸载Lumevo"


def window_shot():
    """The main window's pixels as the X server shows them: (width, height,
    RGB bytes), or None while it has no window."""
    listing = subprocess.run(["wmctrl", "-l"], capture_output=True, text=True).stdout
    ids = [line.split()[0] for line in listing.splitlines() if line.endswith(" " + WINDOW_TITLE)]
    if len(ids) != 1:
        return None
    ppm = subprocess.run(["import", "-window", ids[0], "-depth", "8", "ppm:-"], capture_output=True).stdout
    parts = ppm.split(maxsplit=4)  # P6, width, height, maximum, pixels
    if len(parts) < 5 or parts[0] != b"P6" or parts[3] != b"255":
        return None
    width, height = int(parts[1]), int(parts[2])
    pixels = parts[4]
    if len(pixels) < width * height * 3:
        return None
    return width, height, pixels


def page_in_shot(shot):
    """Which wizard page the window's pixels show, told by what only that page
    draws where: the start picture's second line of text, the start and finish
    buttons, the progress bar. None for anything else (an empty or half-drawn
    window, a wrong picture)."""
    if shot is None:
        return None
    width, height, pixels = shot
    if (width, height) != (638, 438):
        return None

    def rgb(x, y):
        i = (y * width + x) * 3
        return pixels[i], pixels[i + 1], pixels[i + 2]

    def share(points, test):
        points = list(points)
        return sum(1 for p in points if test(*rgb(*p))) / len(points)

    def blue(r, g, b):
        return b > 150 and b > r + 60

    def white(r, g, b):
        return min(r, g, b) > 248

    header = share(((x, 100) for x in range(200, 440, 4)), blue) > 0.9
    # The button pictures (window coordinates 246,289, 148 x 38).
    button = share(((x, y) for x in range(252, 388, 4) for y in range(293, 324, 3)), blue) > 0.5
    # The bar's middle row (47,381, 500 x 10).
    bar = share(((x, 386) for x in range(52, 542, 2)), lambda *c: not white(*c)) > 0.95
    # The start picture's grey line under the question, which the other
    # picture (the product's name alone) does not have.
    line = share(((x, y) for x in range(220, 420, 2) for y in range(248, 266, 2)),
                 lambda *c: max(c) < 200) > 0.02
    if not header:
        return None
    if button and line and not bar:
        return "start"
    if bar and not button and not line:
        return "uninstalling"
    if button and not bar and not line:
        return "finished"
    return None


class Installation:
    """A product installation in a sandbox: install folder, desktop and menu
    entries, the install record."""

    def __init__(self, root, display_name="Lumevo Star"):
        self.root = root
        self.home = os.path.join(root, "home")
        self.install = os.path.join(self.home, ".local/share/Orvex")
        self.desktop = os.path.join(self.home, "Desktop")
        self.menu = os.path.join(self.home, ".local/share/applications")
        self.documents = os.path.join(self.home, "Documents/Orvex")
        self.name = display_name
        for folder in (self.install, self.desktop, self.menu, os.path.join(self.menu, "Orvex"),
                       self.documents, os.path.join(self.home, ".config")):
            os.makedirs(folder, exist_ok=True)
        with open(os.path.join(self.home, ".config/user-dirs.dirs"), "w") as f:
            f.write('XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_DOCUMENTS_DIR="$HOME/Documents"\n')
        # The product's programs: copies of sleep, so that the test can run
        # them under their names.
        for program in ("Orvex", "tools/orvex-helper"):
            path = os.path.join(self.install, program)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            shutil.copy("/bin/sleep", path)
        shutil.copy(UNINSTALLER, os.path.join(self.install, "Orvex-Uninstaller"))
        os.makedirs(os.path.join(self.install, "resource"), exist_ok=True)
        with open(os.path.join(self.install, "resource/app.pkg"), "w") as f:
            f.write("package")
        with open(os.path.join(self.documents, "letter.txt"), "w") as f:
            f.write("kept")
        entry = f"[Desktop Entry]\nType=Application\nName={display_name}\nExec={self.install}/Orvex\n"
        for path in (os.path.join(self.desktop, f"{display_name}.desktop"),
                     os.path.join(self.menu, f"{display_name}.desktop"),
                     os.path.join(self.menu, "Orvex", f"{display_name}.desktop")):
            with open(path, "w") as f:
                f.write(entry)
        with open(os.path.join(self.desktop, "Other.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Other\nExec=true\n")

    def write_record(self, folder=None, storage=None):
        args = [RECORD_TOOL, "write", folder or self.install, self.name, "user"]
        if storage:
            args.append(storage)
        subprocess.run(args, check=True)

    def key_exists(self, key):
        return subprocess.run([RECORD_TOOL, "exists", "user", key]).returncode == 0

    def product_gone(self):
        return (not os.path.exists(self.install)
                and not os.path.exists(os.path.join(self.desktop, f"{self.name}.desktop"))
                and not os.path.exists(os.path.join(self.menu, f"{self.name}.desktop"))
                and not os.path.exists(os.path.join(self.menu, "Orvex"))
                and not self.key_exists("SOFTWARE\\Damrell, Inc.\\Orvex")
                and not self.key_exists(
                    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvex"))

    def product_untouched(self):
        return (os.path.isfile(os.path.join(self.install, "Orvex"))
                and os.path.isfile(os.path.join(self.install, "resource/app.pkg"))
                and os.path.exists(os.path.join(self.desktop, f"{self.name}.desktop"))
                and os.path.exists(os.path.join(self.menu, "Orvex"))
                and self.key_exists("SOFTWARE\\Damrell, Inc.\\Orvex")
                and self.key_exists(
                    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvex"))


class WizardTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="orvex-unin-")
        self.inst = Installation(self.root)
        self.tmp = os.path.join(self.root, "tmp")
        self.bin = os.path.join(self.root, "bin")
        for folder in (self.tmp, self.bin, os.path.join(self.root, "reg")):
            os.makedirs(folder)
        run = os.path.join(self.root, "run")
        os.makedirs(run, mode=0o700)
        self.env = dict(os.environ)
        self.env.update({
            "ORVEX_REGISTRY_ROOT": os.path.join(self.root, "reg"),
            "HOME": self.inst.home,
            "XDG_CONFIG_HOME": os.path.join(self.inst.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.inst.home, ".local/share"),
            "XDG_RUNTIME_DIR": run,
            "TMPDIR": self.tmp,
            "PATH": self.bin + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
        })
        # A sanitized program is checked for memory errors, not leaks: GTK and
        # the accessibility bridge keep toolkit state at exit.
        if os.environ.get("ORVEX_E2E_ASAN_OPTIONS"):
            self.env["ASAN_OPTIONS"] = os.environ["ORVEX_E2E_ASAN_OPTIONS"]
        os.environ["ORVEX_REGISTRY_ROOT"] = self.env["ORVEX_REGISTRY_ROOT"]
        self.processes = []

    def tearDown(self):
        for process in self.processes:
            if process.poll() is None:
                # The whole group: a namespace's first process takes the
                # programs in it along.
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        # The temporary copy of a hand-over is no child of the test.
        subprocess.run(["pkill", "-KILL", "-f", "^" + self.tmp + "/"], check=False)
        wait_for(lambda: not applications(), what="no uninstaller left")
        shutil.rmtree(self.root, ignore_errors=True)

    def make_payload(self, product_ini, files=("resource/app.pkg",), name="payload"):
        """A staged installation as the bundle unpacks it: a stand-in host, the
        real uninstaller, placeholder files and the product's description."""
        payload = os.path.join(self.root, name)
        os.makedirs(os.path.join(payload, "resource"))
        shutil.copy("/bin/sleep", os.path.join(payload, "Orvex"))
        shutil.copy(UNINSTALLER, os.path.join(payload, "Orvex-Uninstaller"))
        for name in files:
            os.makedirs(os.path.dirname(os.path.join(payload, name)), exist_ok=True)
            with open(os.path.join(payload, name), "w") as f:
                f.write("x")
        with open(os.path.join(payload, "product.ini"), "w") as f:
            f.write("[Product]\n" + product_ini)
        return payload

    def start(self, *args, isolated=True, programs=(), prefix=()):
        """Starts the installed uninstaller with the arguments; isolated: in a
        PID namespace of its own, beside the given programs of the install, so
        that programs of the product's names elsewhere on the machine are not
        seen (nor ended); prefix: a command that runs it (setpriv)."""
        program = os.path.join(self.inst.install, "Orvex-Uninstaller")
        command = [*prefix, program, *args]
        if isolated:
            # sh is the namespace's first process: the programs end with it.
            script = "".join(f"'{os.path.join(self.inst.install, p)}' 600 & " for p in programs)
            script += '"$0" "$@"; exit $?'
            command = ["unshare", "-pf", "--mount-proc", "/bin/sh", "-c", script, *command]
        process = subprocess.Popen(command, env=self.env, start_new_session=True)
        self.processes.append(process)
        return process

    def wait_exit(self, process):
        try:
            return process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            raise AssertionError("the uninstaller did not end")

    def start_page(self, process):
        wait_for(lambda: button(START_NAME), what="the start page")

    def assert_page_shows(self, page):
        """The window's pixels show the page (checked until they do: the
        accessibility tree may be ahead of the drawing)."""
        try:
            wait_for(lambda: page_in_shot(window_shot()) == page, timeout=5,
                     what=f"the {page} page on the screen")
        except AssertionError:
            shot = window_shot()
            if shot and os.environ.get("ORVEX_E2E_SHOTS"):
                with open(os.environ["ORVEX_E2E_SHOTS"] + f".{page}.ppm", "wb") as f:
                    f.write(b"P6 %d %d 255\n" % shot[:2] + shot[2])
            raise

    # -- start-up ---------------------------------------------------------

    def test_handover_without_argument_leaves_the_temporary_copy(self):
        self.inst.write_record()
        # Not isolated: the copy outlives the original, which a namespace's
        # end would not allow. The test never presses the start button here.
        original = self.start(isolated=False)
        self.assertEqual(self.wait_exit(original), 0)
        copy = os.path.join(self.tmp, "Orvex-Uninstaller")
        self.assertTrue(os.access(copy, os.X_OK))
        self.start_page(None)
        # The copy runs with the original's path as its argument.
        pids = subprocess.run(["pgrep", "-f", "^" + copy], capture_output=True, text=True).stdout.split()
        self.assertEqual(len(pids), 1)
        with open(f"/proc/{pids[0]}/cmdline", "rb") as f:
            argv = f.read().split(b"\0")
        self.assertEqual(argv[1].decode(), os.path.join(self.inst.install, "Orvex-Uninstaller"))
        click(CLOSE_NAME)
        wait_for(lambda: not applications(), what="the copy to end")
        self.assertTrue(os.path.exists(copy))
        self.assertTrue(self.inst.product_untouched())

    def test_second_instance_shows_the_box_and_leaves_the_first_alone(self):
        self.inst.write_record()
        first = self.start("x")
        self.start_page(first)
        second = self.start("y")
        wait_for(lambda: find_text("卸载程序已经启动！"), what="the already-running box")
        click(OK_NAME)
        self.assertEqual(self.wait_exit(second), 0)
        self.assertIsNone(first.poll())
        self.assertTrue(button(START_NAME))
        click(CLOSE_NAME)
        self.assertEqual(self.wait_exit(first), 1)

    def test_close_on_the_start_page_changes_nothing(self):
        self.inst.write_record()
        process = self.start("x")
        self.start_page(process)
        # What the window says besides its pictures comes just after it is
        # painted: the title (to the window manager too) and the close
        # button's tooltip, which is its accessible description.
        self.assertIsNotNone(find(Atspi.Role.FRAME, WINDOW_TITLE))
        names = subprocess.run(["xdotool", "search", "--name", "^" + WINDOW_TITLE + "$"],
                               capture_output=True, text=True).stdout.split()
        self.assertEqual(len(names), 1)
        self.assertEqual(button(CLOSE_NAME).get_description(), "关闭")
        click(CLOSE_NAME)
        self.assertEqual(self.wait_exit(process), 1)
        self.assertTrue(self.inst.product_untouched())

    # -- the checks -------------------------------------------------------

    def test_running_programs_quit_removes_nothing(self):
        self.inst.write_record()
        process = self.start("x", programs=("Orvex", "tools/orvex-helper"))
        self.start_page(process)
        click(START_NAME)
        wait_for(lambda: find_text(RUNNING_TEXT), what="the running-program question")
        self.assertIsNone(button(CLOSE_NAME))  # hidden while checking
        click(QUIT_NAME)
        self.assertEqual(self.wait_exit(process), 1)
        self.assertTrue(self.inst.product_untouched())

    def test_running_programs_continue_ends_them_and_removes(self):
        self.inst.write_record()
        process = self.start("x", programs=("tools/orvex-helper",))
        self.start_page(process)
        click(START_NAME)
        wait_for(lambda: find_text(RUNNING_TEXT), what="the running-program question")
        click(CONTINUE_NAME)
        wait_for(lambda: button(FINISH_NAME), what="the finished page")
        self.assertTrue(self.inst.product_gone())
        click(FINISH_NAME)
        self.assertEqual(self.wait_exit(process), 1)

    def test_the_window_waits_for_the_open_question_and_closing_the_box_quits(self):
        self.inst.write_record()
        process = self.start("x", programs=("Orvex",))
        self.start_page(process)
        click(START_NAME)
        wait_for(lambda: find_text(RUNNING_TEXT), what="the running-program question")
        # The owner takes no input while the box is open, a close request
        # included, as a disabled owner window does not close.
        subprocess.run(["wmctrl", "-F", "-c", "卸载Lumevo"], check=True)
        time.sleep(0.5)
        self.assertIsNone(process.poll())
        self.assertTrue(find_text(RUNNING_TEXT))
        subprocess.run(["wmctrl", "-F", "-c", "mesagebox"], check=True)
        self.assertEqual(self.wait_exit(process), 1)
        self.assertTrue(self.inst.product_untouched())

    def test_storage_with_an_empty_subfolder_warns_and_an_empty_one_does_not(self):
        storage = os.path.join(self.root, "storage")
        os.makedirs(os.path.join(storage, "empty-sub"))
        self.inst.write_record(storage=storage)
        process = self.start("x")
        self.start_page(process)
        click(START_NAME)
        wait_for(lambda: find_text(STORAGE_TEXT), what="the storage warning")
        click(QUIT_NAME)
        self.assertEqual(self.wait_exit(process), 1)
        self.assertTrue(self.inst.product_untouched())

        os.rmdir(os.path.join(storage, "empty-sub"))
        process = self.start("x")
        self.start_page(process)
        click(START_NAME)
        wait_for(lambda: button(FINISH_NAME), what="the finished page")
        self.assertTrue(os.path.isdir(storage))
        click(CLOSE_NAME)
        self.assertEqual(self.wait_exit(process), 1)

    # -- the removal ------------------------------------------------------

    def test_a_fast_worker_waits_for_the_full_bar(self):
        self.inst.write_record()
        outside = os.path.join(self.root, "outside")
        os.makedirs(outside)
        with open(os.path.join(outside, "precious.txt"), "w") as f:
            f.write("mine")
        os.symlink(outside, os.path.join(self.inst.install, "data"))
        process = self.start("x")
        self.start_page(process)
        self.assert_page_shows("start")
        click(START_NAME)
        wait_for(lambda: button(FINISH_NAME) is None and progress_value() is not None
                 and showing(find(Atspi.Role.PROGRESS_BAR, "卸载进度", only_showing=False)),
                 what="the uninstalling page")
        self.assert_page_shows("uninstalling")
        # The worker is done long before the bar is full; the page waits for the bar.
        wait_for(lambda: not os.path.exists(self.inst.install), what="the removal")
        seen = []
        label = find(Atspi.Role.LABEL, "进度百分比")
        self.assertEqual(Atspi.Text.get_text(label, 0, -1), "")  # nothing writes it
        while not button(FINISH_NAME):
            value = progress_value()
            if value is not None:
                seen.append(value)
            time.sleep(0.02)
        # The bar ran on from the start to (nearly) full while the removal was
        # already done. The last poll may come several 30 ms ticks before the
        # finished page: one accessibility round trip can take that long on a
        # busy machine.
        self.assertLess(seen[0], 0.9)
        self.assertGreaterEqual(seen[-1], 0.8)
        self.assertEqual(seen, sorted(seen))
        self.assertTrue(self.inst.product_gone())
        self.assertTrue(self.inst.key_exists("SOFTWARE\\Damrell, Inc."))
        self.assertTrue(os.path.isfile(os.path.join(outside, "precious.txt")))
        self.assertTrue(os.path.isfile(os.path.join(self.inst.documents, "letter.txt")))
        self.assertTrue(os.path.exists(os.path.join(self.inst.desktop, "Other.desktop")))
        self.assertTrue(button(CLOSE_NAME))  # shown again on the finished page
        self.assert_page_shows("finished")
        click(CLOSE_NAME)
        self.assertEqual(self.wait_exit(process), 1)

    def test_a_slow_worker_keeps_the_full_bar_until_it_is_done(self):
        self.inst.write_record()
        release = os.path.join(self.root, "release")
        tool = os.path.join(self.bin, "update-desktop-database")
        with open(tool, "w") as f:
            f.write(f"#!/bin/sh\nwhile [ ! -e '{release}' ]; do sleep 0.05; done\n")
        os.chmod(tool, 0o755)
        process = self.start("x")
        self.start_page(process)
        click(START_NAME)
        wait_for(lambda: progress_value() == 1.0, what="the full bar")
        time.sleep(0.5)
        self.assertIsNone(button(FINISH_NAME))
        self.assertTrue(find(Atspi.Role.PROGRESS_BAR, "卸载进度"))
        open(release, "w").close()
        wait_for(lambda: button(FINISH_NAME), what="the finished page")
        click(FINISH_NAME)
        self.assertEqual(self.wait_exit(process), 1)

    def test_closing_the_window_while_uninstalling_ends_without_waiting(self):
        self.inst.write_record()
        release = os.path.join(self.root, "release")
        tool = os.path.join(self.bin, "update-desktop-database")
        with open(tool, "w") as f:
            f.write(f"#!/bin/sh\nwhile [ ! -e '{release}' ]; do sleep 0.05; done\n")
        os.chmod(tool, 0o755)
        process = self.start("x")
        self.start_page(process)
        click(START_NAME)
        wait_for(lambda: find(Atspi.Role.PROGRESS_BAR, "卸载进度"), what="the uninstalling page")
        self.assertIsNone(button(CLOSE_NAME))  # hidden while uninstalling
        subprocess.run(["wmctrl", "-F", "-c", "卸载Lumevo"], check=True)
        self.assertEqual(self.wait_exit(process), 1)  # the worker is still waiting

    def test_a_record_naming_the_home_or_the_root_deletes_nothing(self):
        for folder in (self.inst.home, "/"):
            with self.subTest(folder=folder):
                with open(os.path.join(self.inst.home, "notes.txt"), "w") as f:
                    f.write("mine")
                shutil.copy("/bin/sleep", os.path.join(self.inst.home, "Orvex"))
                self.inst.write_record(folder=folder)
                process = self.start("x")
                self.start_page(process)
                click(START_NAME)
                wait_for(lambda: button(FINISH_NAME), what="the finished page")
                click(FINISH_NAME)
                self.assertEqual(self.wait_exit(process), 1)
                self.assertTrue(os.path.isfile(os.path.join(self.inst.home, "notes.txt")))
                self.assertTrue(os.path.isfile(os.path.join(self.inst.install, "Orvex")))
                self.assertFalse(self.inst.key_exists("SOFTWARE\\Damrell, Inc.\\Orvex"))

    # Root is not held back by a folder's mode; without these capabilities it
    # is, as an ordinary user is, and the accessibility bus still sees it.
    WITHOUT_OVERRIDES = ("setpriv", "--bounding-set=-dac_override,-dac_read_search,-fowner",
                         "--inh-caps=-dac_override,-dac_read_search,-fowner")

    def snapshot(self, folder):
        """Every entry below the folder with its mode, for before and after."""
        found = {}
        for parent, folders, files in os.walk(folder):
            for entry in folders + files:
                path = os.path.join(parent, entry)
                found[os.path.relpath(path, folder)] = os.lstat(path).st_mode
        return found

    def test_a_read_only_folder_inside_the_installation_goes_with_it(self):
        self.inst.write_record()
        for folder in ("data/ro/deeper", "data/closed"):
            os.makedirs(os.path.join(self.inst.install, folder))
            with open(os.path.join(self.inst.install, folder, "file.txt"), "w") as f:
                f.write("x")
        for folder, mode in (("data/ro/deeper", 0o555), ("data/ro", 0o555), ("data/closed", 0)):
            os.chmod(os.path.join(self.inst.install, folder), mode)
        self.assertTrue(self.inst.product_untouched())
        before = self.snapshot(self.inst.install)
        self.assertIn("data/ro/deeper/file.txt", before)

        process = self.start("x", prefix=self.WITHOUT_OVERRIDES)
        self.start_page(process)
        click(START_NAME)
        wait_for(lambda: button(FINISH_NAME), what="the finished page")
        click(FINISH_NAME)
        self.assertEqual(self.wait_exit(process), 1)
        self.assertTrue(self.inst.product_gone())
        self.assertTrue(os.path.isfile(os.path.join(self.inst.documents, "letter.txt")))

    def test_a_folder_that_cannot_be_removed_keeps_the_record(self):
        self.inst.write_record()
        # Another user's read-only folder: not this user's to open up.
        locked = os.path.join(self.inst.install, "locked")
        os.makedirs(locked)
        with open(os.path.join(locked, "theirs.txt"), "w") as f:
            f.write("x")
        os.chown(locked, 65534, 65534)
        os.chmod(locked, 0o555)
        process = self.start("x", prefix=self.WITHOUT_OVERRIDES)
        self.start_page(process)
        click(START_NAME)
        wait_for(lambda: button(FINISH_NAME), what="the finished page")
        click(FINISH_NAME)
        self.assertEqual(self.wait_exit(process), 1)
        # What could go went; the folder stays, and so does its record.
        self.assertEqual(self.snapshot(self.inst.install),
                         {"locked": os.lstat(locked).st_mode,
                          "locked/theirs.txt": os.lstat(os.path.join(locked, "theirs.txt")).st_mode})
        self.assertTrue(self.inst.key_exists("SOFTWARE\\Damrell, Inc.\\Orvex"))
        self.assertTrue(self.inst.key_exists(
            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvex"))
        os.chmod(locked, 0o755)

    def test_the_data_folder_the_installer_records_brings_the_storage_warning_and_stays(self):
        shutil.rmtree(self.inst.install)
        payload = self.make_payload(f"DisplayName={self.inst.name}\nAppId=org.orvex.WizardTest\n")
        subprocess.run([SETUP, "--from", payload], env=self.env, check=True)
        # The host keeps the product's data here (its package's application id).
        data = os.path.join(self.inst.home, ".local/share/org.orvex.WizardTest")
        os.makedirs(os.path.join(data, "storage"))
        with open(os.path.join(data, "storage/local.db"), "w") as f:
            f.write("kept")

        process = self.start("x")
        self.start_page(process)
        click(START_NAME)
        wait_for(lambda: find_text(STORAGE_TEXT), what="the storage warning")
        click(CONTINUE_NAME)
        wait_for(lambda: button(FINISH_NAME), what="the finished page")
        click(FINISH_NAME)
        self.assertEqual(self.wait_exit(process), 1)
        self.assertTrue(self.inst.product_gone())
        self.assertTrue(os.path.isfile(os.path.join(data, "storage/local.db")))

    def test_everything_orvex_setup_installed_is_gone_afterwards(self):
        # A fresh home: what Orvex-Setup writes, and nothing of the fixture's.
        shutil.rmtree(self.inst.install)
        for path in (os.path.join(self.inst.desktop, f"{self.inst.name}.desktop"),
                     os.path.join(self.inst.menu, f"{self.inst.name}.desktop")):
            os.remove(path)
        shutil.rmtree(os.path.join(self.inst.menu, "Orvex"))
        payload = self.make_payload(f"DisplayName={self.inst.name}\nPublisher=Damrell, Inc.\n",
                                    files=("webext/liborvex-webext.so", "resource/app.pkg"))
        subprocess.run([SETUP, "--from", payload], env=self.env, check=True)
        self.assertTrue(self.inst.product_untouched())
        self.assertTrue(os.access(os.path.join(self.inst.desktop, f"{self.inst.name}.desktop"),
                                  os.X_OK))

        process = self.start("x")
        self.start_page(process)
        click(START_NAME)
        wait_for(lambda: button(FINISH_NAME), what="the finished page")
        click(FINISH_NAME)
        self.assertEqual(self.wait_exit(process), 1)
        self.assertTrue(self.inst.product_gone())
        self.assertTrue(self.inst.key_exists("SOFTWARE\\Damrell, Inc."))
        self.assertTrue(os.path.isfile(os.path.join(self.inst.documents, "letter.txt")))
        self.assertTrue(os.path.exists(os.path.join(self.inst.desktop, "Other.desktop")))

    # -- a system-wide installation removed for a desktop user -------------

    VENDOR = "SOFTWARE\\Damrell, Inc.\\Orvex"
    UNINSTALL_ENTRY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvex"
    POLICY = "/usr/share/polkit-1/actions/com.damrell.orvex.uninstaller.policy"
    REAL_PLACES = ("/opt/Orvex", "/usr/local/share/applications/Lumevo Star.desktop",
                   "/usr/local/share/applications/Orvex", "/var/lib/orvex", POLICY)

    def record(self, hives, *args, inside=None):
        """The record tool on the hives of that folder; inside: run in the
        namespace (the machine hive is read there)."""
        command = [RECORD_TOOL, *args]
        if inside:
            command = inside.command(*command)
        return subprocess.run(command,
                              env=dict(self.env, ORVEX_REGISTRY_ROOT=hives)).returncode == 0

    def install_system_wide(self, system_bus=False, allow=True):
        """A desktop user of the test's, root's own home with a key of its own,
        the machine namespace, and Orvex-Setup --system run in it by root for
        the user (sudo). Checks what the installation wrote."""
        if os.geteuid() != 0:
            self.skipTest("needs root: installs system-wide in a private mount namespace")
        with open("/proc/filesystems") as f:
            if "overlay" not in f.read():
                self.skipTest("needs overlay file systems for the private /opt and /var/lib")
        c = type("SystemWide", (), {})()
        c.real_before = {path: os.path.lexists(path) for path in self.REAL_PLACES}
        c.name = self.inst.name
        os.chmod(self.root, 0o755)  # the user reaches their home through it

        # A desktop user of the namespace's user database, with a home of the test's.
        c.uid = next(u for u in range(4200, 60000) if not _uid_taken(u))
        c.gid = next(g for g in range(4200, 60000) if not _gid_taken(g))
        c.home = os.path.join(self.root, "desk-user")
        c.desktop = os.path.join(c.home, "Schreibtisch")
        c.documents = os.path.join(c.home, "Dokumente/Orvex")
        c.storage = os.path.join(c.home, ".local/share/Orvex Storage")
        for folder in (c.desktop, c.documents, c.storage, os.path.join(c.home, ".config"),
                       os.path.join(c.home, "tmp")):
            os.makedirs(folder)
        os.makedirs(os.path.join(c.home, "run"), mode=0o700)
        with open(os.path.join(c.home, ".config/user-dirs.dirs"), "w") as f:
            f.write('XDG_DESKTOP_DIR="$HOME/Schreibtisch"\nXDG_DOCUMENTS_DIR="$HOME/Dokumente"\n')
        for path, text in ((os.path.join(c.documents, "letter.txt"), "kept"),
                           (os.path.join(c.storage, "notes.db"), "stored"),
                           (os.path.join(c.desktop, "Other.desktop"), "[Desktop Entry]\n")):
            with open(path, "w") as f:
                f.write(text)
        for folder, subfolders, files in os.walk(c.home):
            for entry in [folder] + [os.path.join(folder, e) for e in files]:
                os.chown(entry, c.uid, c.gid)
        passwd = os.path.join(self.root, "passwd")
        group = os.path.join(self.root, "group")
        with open("/etc/passwd") as src, open(passwd, "w") as f:
            f.write(src.read() + f"orvexdesk:x:{c.uid}:{c.gid}:Orvex desktop user:{c.home}:/bin/sh\n")
        with open("/etc/group") as src, open(group, "w") as f:
            f.write(src.read() + f"orvexdesk:x:{c.gid}:\n")

        # Root's own home, hive and desktop, which must stay as they are.
        c.root_home = os.path.join(self.root, "root-home")
        c.root_reg = os.path.join(c.root_home, ".config/orvex/registry")
        os.makedirs(os.path.join(c.root_home, "Desktop"))
        c.env = dict(self.env)
        c.env.pop("ORVEX_REGISTRY_ROOT")
        c.env.update({"HOME": c.root_home, "XDG_CONFIG_HOME": os.path.join(c.root_home, ".config"),
                      "XDG_DATA_HOME": os.path.join(c.root_home, ".local/share")})
        c.env.pop("PKEXEC_UID", None)
        c.env.pop("SUDO_UID", None)
        self.assertTrue(self.record(c.root_reg, "set", "user", self.VENDOR, "InstallLocation",
                                    "/opt/Root"))

        c.space = MachineNamespace(self.root, passwd, group, system_bus=system_bus, allow=allow)
        self.processes.append(c.space.holder)
        c.user_reg = os.path.join(c.home, ".config/orvex/registry")
        c.machine_reg = "/var/lib/orvex/registry"  # read in the namespace
        c.menu = c.space.path("/usr/local/share/applications")
        c.policy = c.space.path(self.POLICY)

        # The installation, by root for the user (sudo).
        payload = self.make_payload(f"DisplayName={c.name}\nPublisher=Damrell, Inc.\n")
        subprocess.run(c.space.command(SETUP, "--system", "--from", payload),
                       env=dict(c.env, SUDO_UID=str(c.uid)), check=True)
        # The storage folder is the one the user's own vendor key names.
        self.assertTrue(self.record(c.user_reg, "set", "user", self.VENDOR, "Storage", c.storage))

        self.assertTrue(os.access(c.space.path("/opt/Orvex/Orvex-Uninstaller"), os.X_OK))
        self.assertTrue(os.path.isfile(c.space.path("/opt/Orvex/resource/app.pkg")))
        self.assertTrue(os.path.isfile(os.path.join(c.menu, f"{c.name}.desktop")))
        self.assertTrue(os.path.isfile(os.path.join(c.menu, "Orvex", f"{c.name}.desktop")))
        self.assertTrue(os.access(os.path.join(c.desktop, f"{c.name}.desktop"), os.X_OK))
        self.assertEqual(os.listdir(os.path.join(c.root_home, "Desktop")), [])
        self.assertTrue(self.record(c.machine_reg, "exists", "machine", self.UNINSTALL_ENTRY,
                                    inside=c.space))
        self.assertFalse(self.record(c.user_reg, "exists", "user", self.UNINSTALL_ENTRY))
        self.assertTrue(self.record(c.user_reg, "exists", "user", self.VENDOR))
        # Everything the installation put into the user's home is the user's.
        self.assertEqual(_owned_by_others(c.home, c.uid), [])
        # The polkit action: valid XML naming the installed uninstaller.
        import xml.etree.ElementTree as ET
        action = ET.parse(c.policy).getroot().find("action")
        self.assertEqual(action.get("id"), "com.damrell.orvex.uninstaller")
        notes = {a.get("key"): a.text for a in action.findall("annotate")}
        self.assertEqual(notes["org.freedesktop.policykit.exec.path"],
                         "/opt/Orvex/Orvex-Uninstaller")
        self.assertEqual(notes["org.freedesktop.policykit.exec.allow_gui"], "true")
        self.assertEqual(action.find("defaults/allow_active").text, "auth_admin")
        # The prompt names the product.
        self.assertEqual(action.find("message").text,
                         f"Authentication is required to uninstall {c.name}")
        self.assertEqual(os.stat(c.policy).st_mode & 0o777, 0o644)
        dtd = "/usr/share/polkit-1/policyconfig-1.dtd"
        if shutil.which("xmllint") and os.path.isfile(dtd):
            subprocess.run(["xmllint", "--noout", "--dtdvalid", dtd, c.policy], check=True)
        return c

    def remove_through_the_wizard(self, c):
        """Drives the wizard of the uninstaller that runs as root for the user:
        the storage warning (which only the user's key can cause), continue,
        the finished page."""
        self.start_page(None)
        self.assert_page_shows("start")
        click(START_NAME)
        wait_for(lambda: find_text(STORAGE_TEXT), what="the storage warning of the user's key")
        click(CONTINUE_NAME)
        wait_for(lambda: button(FINISH_NAME), what="the finished page")
        self.assert_page_shows("finished")
        click(FINISH_NAME)

    def assert_system_wide_removed(self, c):
        self.assertTrue(os.path.isdir(c.space.path("/opt")))
        self.assertFalse(os.path.lexists(c.space.path("/opt/Orvex")))
        self.assertFalse(os.path.lexists(os.path.join(c.menu, f"{c.name}.desktop")))
        self.assertFalse(os.path.lexists(os.path.join(c.menu, "Orvex")))
        self.assertFalse(os.path.lexists(c.policy))
        self.assertFalse(self.record(c.machine_reg, "exists", "machine", self.UNINSTALL_ENTRY,
                                     inside=c.space))
        self.assertFalse(os.path.lexists(os.path.join(c.desktop, f"{c.name}.desktop")))
        self.assertTrue(os.path.isfile(os.path.join(c.desktop, "Other.desktop")))
        self.assertFalse(self.record(c.user_reg, "exists", "user", self.VENDOR))
        self.assertTrue(self.record(c.user_reg, "exists", "user", "SOFTWARE\\Damrell, Inc."))
        self.assertTrue(os.path.isfile(os.path.join(c.documents, "letter.txt")))
        self.assertTrue(os.path.isfile(os.path.join(c.storage, "notes.db")))
        self.assertEqual(_owned_by_others(c.home, c.uid), [])
        # Root's own key and desktop were never the ones meant.
        self.assertTrue(self.record(c.root_reg, "exists", "user", self.VENDOR))
        self.assertEqual(os.listdir(os.path.join(c.root_home, "Desktop")), [])
        self.assertFalse(os.path.lexists(os.path.join(c.root_home, ".local/share/applications")))
        # And the machine's real folders saw none of it.
        self.assertEqual({path: os.path.lexists(path) for path in self.REAL_PLACES},
                         c.real_before)

    def test_system_wide_installation_removed_for_the_desktop_user(self):
        """Orvex-Setup --system run as root for a desktop user (sudo), then the
        uninstaller run as root for that user (as pkexec starts it): the
        machine's parts and the user's parts go, root's own hive and desktop
        are never used."""
        c = self.install_system_wide()
        process = subprocess.Popen(c.space.command("/opt/Orvex/Orvex-Uninstaller", "x"),
                                   env=dict(c.env, PKEXEC_UID=str(c.uid)), start_new_session=True)
        self.processes.append(process)
        self.remove_through_the_wizard(c)
        self.assertEqual(self.wait_exit(process), 1)
        self.assert_system_wide_removed(c)

    def user_env(self, c):
        """The desktop user's own environment for a program they start."""
        env = {key: value for key, value in c.env.items()
               if key not in ("DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME",
                              "XDG_DATA_HOME", "ASAN_OPTIONS", "LSAN_OPTIONS")}
        env.update({"HOME": c.home, "TMPDIR": os.path.join(c.home, "tmp"),
                    "XDG_RUNTIME_DIR": os.path.join(c.home, "run"), "USER": "orvexdesk"})
        if os.environ.get("ORVEX_E2E_ASAN_OPTIONS"):
            env["ASAN_OPTIONS"] = os.environ["ORVEX_E2E_ASAN_OPTIONS"]
        return env

    def as_user(self, c):
        return ["setpriv", f"--reuid={c.uid}", f"--regid={c.gid}", "--clear-groups"]

    def test_a_per_user_install_run_as_root_for_a_desktop_user_is_refused(self):
        """sudo without --system: the programs would go into root's home and
        the record and entries into the user's; the installer refuses."""
        c = self.install_system_wide()
        before = self.snapshot(c.home)
        root_before = self.snapshot(c.root_home)
        payload = os.path.join(self.root, "payload")
        result = subprocess.run(c.space.command(SETUP, "--from", payload),
                                env=dict(c.env, SUDO_UID=str(c.uid)), capture_output=True,
                                text=True)
        self.assertEqual(result.returncode, 1)
        self.assertIn("--system", result.stderr)
        self.assertEqual(self.snapshot(c.home), before)
        self.assertEqual(self.snapshot(c.root_home), root_before)

    def test_two_installations_removing_the_system_wide_one_keeps_the_users(self):
        """The desktop user also installed the product for themselves (after
        the system-wide installation, so the vendor key names their folder).
        Removing the system-wide one as root for them reads its whole record
        from the machine's entry and leaves everything of theirs."""
        c = self.install_system_wide()
        own = self.make_payload("DisplayName=Lumevo Home\nPublisher=Damrell, Inc.\n",
                                name="own-payload")
        subprocess.run(c.space.command(*self.as_user(c), SETUP, "--from", own),
                       env=self.user_env(c), check=True)
        own_install = os.path.join(c.home, ".local/share/Orvex")
        own_menu = os.path.join(c.home, ".local/share/applications")
        self.assertTrue(os.path.isfile(os.path.join(own_install, "Orvex-Uninstaller")))
        self.assertTrue(self.record(c.user_reg, "exists", "user", self.UNINSTALL_ENTRY))
        theirs_before = {folder: self.snapshot(folder) for folder in (own_install, own_menu)}
        self.assertIn("Lumevo Home.desktop", theirs_before[own_menu])

        process = subprocess.Popen(c.space.command("/opt/Orvex/Orvex-Uninstaller", "x"),
                                   env=dict(c.env, PKEXEC_UID=str(c.uid)), start_new_session=True)
        self.processes.append(process)
        self.remove_through_the_wizard(c)
        self.assertEqual(self.wait_exit(process), 1)

        # The system-wide installation is gone ...
        self.assertFalse(os.path.lexists(c.space.path("/opt/Orvex")))
        self.assertFalse(os.path.lexists(os.path.join(c.menu, f"{c.name}.desktop")))
        self.assertFalse(os.path.lexists(os.path.join(c.menu, "Orvex")))
        self.assertFalse(os.path.lexists(c.policy))
        self.assertFalse(self.record(c.machine_reg, "exists", "machine", self.UNINSTALL_ENTRY,
                                     inside=c.space))
        self.assertFalse(os.path.lexists(os.path.join(c.desktop, f"{c.name}.desktop")))
        # ... and the user's own is whole: programs, entries, record.
        self.assertEqual({folder: self.snapshot(folder) for folder in (own_install, own_menu)},
                         theirs_before)
        self.assertTrue(os.path.isfile(os.path.join(c.desktop, "Lumevo Home.desktop")))
        self.assertTrue(self.record(c.user_reg, "exists", "user", self.UNINSTALL_ENTRY))
        got = subprocess.run([RECORD_TOOL, "get", "user", self.VENDOR, "InstallLocation"],
                             env=dict(self.env, ORVEX_REGISTRY_ROOT=c.user_reg),
                             capture_output=True, text=True)
        self.assertEqual(got.stdout, own_install)
        self.assertEqual(_owned_by_others(c.home, c.uid), [])

    def test_without_a_polkit_agent_the_user_is_told_what_to_run(self):
        """The user starts the uninstaller of a system-wide installation; polkit
        wants an administrator's password and no agent runs that could ask:
        a message dialog says what is needed and the command to run, nothing is removed, and the program ends with pkexec's code."""
        missing = [tool for tool in ("/usr/bin/pkexec", "/usr/lib/polkit-1/polkitd",
                                     "/usr/share/dbus-1/system.conf", "/run/dbus",
                                     "/usr/lib/dbus-1.0/dbus-daemon-launch-helper")
                   if not os.path.exists(tool)]
        if missing or not _user_exists("polkitd") or not _user_exists("messagebus"):
            self.skipTest(f"needs pkexec, polkitd and a system bus ({', '.join(missing)} missing)")
        c = self.install_system_wide(system_bus=True, allow=False)
        before = {folder: self.snapshot(c.space.path(folder))
                  for folder in ("/opt/Orvex", "/usr/local/share/applications")}
        env = dict(self.user_env(c), NO_AT_BRIDGE="1")
        # Started as the temporary copy is (with the installed program as its
        # argument), so that its exit code is the test's to read.
        process = subprocess.Popen(
            c.space.command(*self.as_user(c), "/opt/Orvex/Orvex-Uninstaller",
                            "/opt/Orvex/Orvex-Uninstaller"),
            env=env, start_new_session=True, stderr=subprocess.PIPE, text=True)
        self.processes.append(process)

        def notice_shown():
            listing = subprocess.run(["wmctrl", "-l"], capture_output=True, text=True).stdout
            return any(line.endswith(" " + WINDOW_TITLE) for line in listing.splitlines())

        wait_for(notice_shown, what="the notice")
        subprocess.run(["wmctrl", "-F", "-c", WINDOW_TITLE], check=True)
        self.assertEqual(self.wait_exit(process), 127)
        said = process.stderr.read()
        self.assertIn("卸载需要管理员权限", said)
        self.assertIn('pkexec "/opt/Orvex/Orvex-Uninstaller"', said)
        self.assertEqual({folder: self.snapshot(c.space.path(folder))
                          for folder in ("/opt/Orvex", "/usr/local/share/applications")}, before)
        self.assertTrue(self.record(c.machine_reg, "exists", "machine", self.UNINSTALL_ENTRY,
                                    inside=c.space))
        self.assertTrue(self.record(c.user_reg, "exists", "user", self.VENDOR))

    def test_the_user_starts_it_and_pkexec_runs_the_installed_uninstaller(self):
        """The desktop user starts the installed uninstaller; its temporary copy
        asks polkit (a real polkitd on a system bus of the namespace) through
        pkexec, which runs the installed program as root by the installer's
        action. The namespace's polkit allows the user that action and nothing
        else, so the fallback through env would be refused."""
        missing = [tool for tool in ("/usr/bin/pkexec", "/usr/lib/polkit-1/polkitd",
                                     "/usr/share/dbus-1/system.conf", "/run/dbus",
                                     "/usr/lib/dbus-1.0/dbus-daemon-launch-helper",
                                     "/usr/share/dbus-1/system-services/"
                                     "org.freedesktop.PolicyKit1.service")
                   if not os.path.exists(tool)]
        if missing or not _user_exists("polkitd") or not _user_exists("messagebus"):
            self.skipTest(f"needs pkexec, polkitd and a system bus ({', '.join(missing)} missing)")
        c = self.install_system_wide(system_bus=True)
        user_env = {key: value for key, value in c.env.items()
                    if key not in ("DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME",
                                   "XDG_DATA_HOME", "ASAN_OPTIONS", "LSAN_OPTIONS")}
        user_env.update({"HOME": c.home, "TMPDIR": os.path.join(c.home, "tmp"),
                         "XDG_RUNTIME_DIR": os.path.join(c.home, "run"), "USER": "orvexdesk"})
        if os.environ.get("ORVEX_E2E_ASAN_OPTIONS"):
            user_env["ASAN_OPTIONS"] = os.environ["ORVEX_E2E_ASAN_OPTIONS"]
        as_user = ["setpriv", f"--reuid={c.uid}", f"--regid={c.gid}", "--clear-groups"]
        first = subprocess.Popen(c.space.command(*as_user, "/opt/Orvex/Orvex-Uninstaller"),
                                 env=user_env, start_new_session=True)
        self.processes.append(first)
        self.assertEqual(self.wait_exit(first), 0)  # handed over to its copy

        def elevated():
            for pid in filter(str.isdigit, os.listdir("/proc")):
                try:
                    with open(f"/proc/{pid}/cmdline", "rb") as f:
                        if f.read() == b"/opt/Orvex/Orvex-Uninstaller\0" * 2:
                            return int(pid)
                except OSError:
                    continue
            return None

        pid = wait_for(elevated, what="the uninstaller that pkexec started")
        with open(f"/proc/{pid}/status") as f:
            ids = {line.split(":")[0]: line.split()[1:] for line in f if ":" in line}
        self.assertEqual(ids["Uid"][:2], ["0", "0"])
        with open(f"/proc/{pid}/environ", "rb") as f:
            environ = dict(item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item)
        self.assertEqual(environ.get(b"PKEXEC_UID"), str(c.uid).encode())
        self.assertEqual(environ.get(b"DISPLAY"), os.environ["DISPLAY"].encode())
        # pkexec's caller, the user's copy in the temporary folder, waits for it.
        copy = os.path.join(c.home, "tmp/Orvex-Uninstaller")
        for candidate in filter(str.isdigit, os.listdir("/proc")):
            try:
                if os.readlink(f"/proc/{candidate}/exe") == copy:
                    with open(f"/proc/{candidate}/status") as f:
                        self.assertIn(f"Uid:\t{c.uid}\t", f.read())
                    break
            except OSError:
                continue
        else:
            self.fail("the user's temporary copy is not running")

        self.remove_through_the_wizard(c)
        wait_for(lambda: elevated() is None, what="the elevated uninstaller to end")
        wait_for(lambda: not os.path.exists(copy) or not _runs(copy), what="the copy to end")
        self.assert_system_wide_removed(c)


def _uid_taken(uid):
    try:
        pwd.getpwuid(uid)
        return True
    except KeyError:
        return False


def _gid_taken(gid):
    try:
        grp.getgrgid(gid)
        return True
    except KeyError:
        return False


def _user_exists(name):
    try:
        pwd.getpwnam(name)
        return True
    except KeyError:
        return False


def _runs(program):
    """Whether a process runs the program."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink(f"/proc/{pid}/exe") == program:
                return True
        except OSError:
            continue
    return False


def _owned_by_others(folder, uid):
    """Paths below the folder that do not belong to the user."""
    found = []
    for parent, folders, files in os.walk(folder):
        for entry in folders + files:
            path = os.path.join(parent, entry)
            if os.lstat(path).st_uid != uid:
                found.append(path)
    return found


class MachineNamespace:
    """A private mount and PID namespace in which /opt, /usr/local/share,
    /usr/share, /var/lib (the machine hive's folder) and /root are writable
    overlays of the real ones, and /etc/passwd and /etc/group are the test's
    copies with one more user. A system-wide installation made in it reaches
    none of the machine's real folders; the test reads its files from outside
    through /proc/PID/root.

    system_bus: also a system bus and polkit daemon of the namespace's own
    (/run/dbus and /etc/polkit-1 private too), whose one rule allows the
    test's user the uninstaller's action."""

    OVERLAID = ("/opt", "/usr/local/share", "/usr/share", "/var/lib", "/root")

    RULE = """polkit.addRule(function(action, subject) {
  if (action.id == "com.damrell.orvex.uninstaller" && subject.user == "orvexdesk")
    return polkit.Result.YES;
});
"""

    def __init__(self, root, passwd, group, system_bus=False, allow=True):
        self.scratch = os.path.join(root, "scratch")
        os.makedirs(self.scratch)
        overlaid = self.OVERLAID + (("/etc/polkit-1",) if system_bus else ())
        script = "set -e\nmount --make-rprivate /\nmount -t tmpfs orvex-scratch \"$1\"\n"
        for target in overlaid:
            name = target.strip("/").replace("/", "_")
            script += (f'mkdir -p "$1/{name}/upper" "$1/{name}/work"\n'
                       f'mount -t overlay overlay -o "lowerdir={target},upperdir=$1/{name}/upper,'
                       f'workdir=$1/{name}/work" {target}\n')
        script += 'mount --bind "$2" /etc/passwd\nmount --bind "$3" /etc/group\n'
        if system_bus:
            rule = os.path.join(root, "orvex-test.rules")
            with open(rule, "w") as f:
                # Without the rule the action asks for an administrator's
                # password, and nothing runs that could ask.
                f.write(self.RULE if allow else "")
            script += (f"mkdir -p /etc/polkit-1/rules.d\n"
                       f"cp '{rule}' /etc/polkit-1/rules.d/00-orvex-test.rules\n"
                       "chmod 644 /etc/polkit-1/rules.d/00-orvex-test.rules\n"
                       "mount -t tmpfs orvex-bus /run/dbus\n"
                       # The bus starts polkitd when pkexec first asks for it,
                       # as on a machine without a service manager.
                       "dbus-daemon --system --fork\n")
        script += "echo ready\nexec sleep 3600\n"
        # unshare's child is the namespace's first process; it ends with the
        # test, and every program in the namespace with it.
        self.holder = subprocess.Popen(
            ["unshare", "-m", "-pf", "--mount-proc", "/bin/sh", "-c", script, "sh",
             self.scratch, passwd, group],
            stdout=subprocess.PIPE, text=True, start_new_session=True)
        ready = self.holder.stdout.readline().strip()
        if ready != "ready":
            raise AssertionError("the machine namespace could not be set up")
        children = subprocess.run(["pgrep", "-P", str(self.holder.pid)], capture_output=True,
                                  text=True).stdout.split()
        self.pid = int(children[0])

    def path(self, path):
        """The namespace's view of an absolute path, as seen from outside."""
        return f"/proc/{self.pid}/root{path}"

    def command(self, *args):
        return ["nsenter", "-t", str(self.pid), "-m", "-p", "--", *args]


# A run whose cases all skipped ends with this code, which ctest reports as
# skipped (SKIP_RETURN_CODE) rather than passed.
SKIPPED = 77

if __name__ == "__main__":
    try:
        result = unittest.main(verbosity=2, exit=False).result
    finally:
        _bus.terminate()
        _bus.wait()
        _bus.stdout.close()
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(SKIPPED if result.testsRun and len(result.skipped) == result.testsRun else 0)
