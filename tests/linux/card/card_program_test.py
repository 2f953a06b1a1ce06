"""The contact card in the real program: opened from the tray menu over D-Bus, its page in
WebKitGTK with the real bridge, read and driven through the test probe, its window read from the
X server. Run by run-in-xvfb.sh (private display and D-Bus session)."""
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from card_session import (BIN, Session, gone, mount_namespace_prefix, run, screen_size, spin,
                          wait_for, window_geometry, window_property)
from gi.repository import GLib

SHOW_CARD = "Show contact card"
RECORD = {
    "heading": "Brevant, LLC",
    "email": "support@brevant.example",
    "phone": "800-555-0142",
    "websiteUrl": "https://www.brevant.example",
    "websiteLabel": "www.brevant.example",
    "remoteSupportUrl": "https://brevant.remote-assist.example/",
    "remoteSupportLabel": "Click here",
}
READ_PAGE = """
const text = (id) => document.getElementById(id).textContent.trim();
const link = (id) => document.getElementById(id).getAttribute('href');
return {
  heading: document.querySelector('h1').textContent,
  email: text('email-link'), emailHref: link('email-link'),
  phone: text('phone-link'), phoneHref: link('phone-link'),
  websiteLabel: text('website-link'), websiteHref: link('website-link'),
  remoteSupportLabel: text('remote-support-link'), remoteHref: link('remote-support-link'),
  record: await window.nativeBridge.invoke('get_contact_info'),
};"""
ARTIFACTS = os.path.join(os.environ["CORVANE_BINARY_DIR"], "artifacts")


def clipboard():
    return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                          text=True, check=False).stdout


def read_line(process, what, timeout=30.0):
    """The next line `process` writes on its standard output, waiting at most `timeout`."""
    line = b""
    deadline = time.monotonic() + timeout
    while not line.endswith(b"\n"):
        ready, _, _ = select.select([process.stdout], [], [], max(0, deadline - time.monotonic()))
        if not ready:
            raise AssertionError("timed out waiting for " + what)
        chunk = os.read(process.stdout.fileno(), 1)
        if not chunk:
            raise AssertionError(what + ": it ended first")
        line += chunk
    return line.decode().strip()


def visible_windows():
    return sorted(run("xdotool", "search", "--onlyvisible", "--name", "").split())


def click(selector):
    return "document.querySelector(%r).click(); return true;" % selector


def failure_lines(session):
    return [line for line in session.stderr().splitlines() if "contact window failed: " in line]


def set_input_focus_to_root():
    """Takes the keyboard focus away from every window, as another program's window would."""
    import ctypes
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    x11.XSetInputFocus(display, x11.XDefaultRootWindow(display), 1, 0)  # RevertToPointerRoot
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)


class OpenCard(unittest.TestCase):
    """One run of the program with the card open: everything that leaves the card open."""

    @classmethod
    def setUpClass(cls):
        cls.session = Session()
        cls.webkit_before = cls.session.mapped_webkit()
        cls.clicked_at = time.monotonic_ns() // 1000
        cls.session.click_menu(SHOW_CARD)
        cls.hydrated_at = cls.session.wait_hydrated()
        cls.window = cls.session.card_window()
        # The card as the user first sees it, from the X server.
        os.makedirs(ARTIFACTS, exist_ok=True)
        cls.screenshot = os.path.join(ARTIFACTS, "linux-contact-card.png")
        subprocess.run(["import", "-window", str(cls.window), cls.screenshot], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def setUp(self):
        # Whatever ran before, each test starts with the one card window, its page loaded.
        wait_for("the card alone", lambda: self.session.card_windows() == [self.window], 10)
        wait_for("the page complete", lambda: self.session.run_js(
            "return document.readyState === 'complete' && typeof window.nativeBridge === 'object'"),
            30)

    def test_webkit_only_in_the_card_process(self):
        self.assertEqual(self.webkit_before, [])
        self.assertEqual(self.session.mapped_webkit(), [])
        self.assertEqual(self.session.mapped_webkit(self.session.card_process()),
                         ["libjavascriptcoregtk-4.1", "libwebkit2gtk-4.1"])

    def test_window_shape(self):
        x, y, width, height = window_geometry(self.window)
        self.assertEqual((width, height), (360, 468))
        screen_width, screen_height = screen_size()
        self.assertLessEqual(abs(x - (screen_width - width) // 2), 1)
        self.assertLessEqual(abs(y - (screen_height - height) // 2), 1)
        hints = window_property(self.window, "WM_NORMAL_HINTS")
        self.assertIn("program specified minimum size: 360 by 468", hints)
        self.assertIn("program specified maximum size: 360 by 468", hints)
        self.assertIn("_NET_WM_STATE_ABOVE", window_property(self.window, "_NET_WM_STATE"))
        self.assertIn("_NET_WM_WINDOW_TYPE_DIALOG",
                      window_property(self.window, "_NET_WM_WINDOW_TYPE"))
        self.assertNotIn("_NET_WM_STATE_SKIP_TASKBAR",
                         window_property(self.window, "_NET_WM_STATE"))
        # Motif hints: functions move + close only (0x4 | 0x20), no minimise or maximise.
        motif = window_property(self.window, "_MOTIF_WM_HINTS")
        self.assertRegex(motif, r"= 0x3, 0x24, ")
        self.assertIn('"Brevant, LLC"', window_property(self.window, "_NET_WM_NAME"))
        self.assertIn("_NET_WM_ICON", run("xprop", "-id", str(self.window)))

    def test_page_hydrated_through_the_bridge(self):
        events = self.session.events()
        self.assertTrue(any('"cmd":"get_contact_info"' in e for e in events), events)
        page = self.session.run_js(READ_PAGE)
        record = page["record"]
        for key, value in RECORD.items():
            self.assertEqual(record[key], value, key)
        self.assertEqual(page["heading"], RECORD["heading"])
        self.assertEqual((page["email"], page["emailHref"]),
                         (RECORD["email"], "mailto:" + RECORD["email"]))
        self.assertEqual((page["phone"], page["phoneHref"]),
                         (RECORD["phone"], "tel:" + RECORD["phone"]))
        self.assertEqual((page["websiteLabel"], page["websiteHref"]),
                         (RECORD["websiteLabel"], RECORD["websiteUrl"]))
        self.assertEqual((page["remoteSupportLabel"], page["remoteHref"]),
                         (RECORD["remoteSupportLabel"], RECORD["remoteSupportUrl"]))
        self.assertGreater(os.path.getsize(self.screenshot), 0)

    def test_copy_buttons_put_exact_texts_on_the_clipboard(self):
        for name, text in (("email", RECORD["email"]), ("phone", RECORD["phone"])):
            self.session.run_js(click("[data-copy=%s]" % name))
            wait_for("copied " + name, lambda: clipboard() == text, 10)
            # The page says so once the reply has come back.
            wait_for("the page's word", lambda: self.session.run_js(
                "return document.getElementById('status').textContent") == "Copied " + name, 10)

    def test_links_reach_the_url_handler_exactly(self):
        # The web links through open_external (the address as the page's parser resolves it);
        # the mail and telephone links by navigation, which the card hands to the opener.
        before = len(self.session.opened_urls())
        expected = []
        for link_id, address in (("website-link", "https://www.brevant.example/"),
                                 ("remote-support-link", "https://brevant.remote-assist.example/"),
                                 ("email-link", "mailto:support@brevant.example"),
                                 ("phone-link", "tel:800-555-0142")):
            self.session.run_js(click("#" + link_id))
            expected.append(address)
            wait_for(address, lambda: len(self.session.opened_urls()) >= before + len(expected),
                     15)
            self.assertEqual(self.session.opened_urls()[before:], expected)
        page = self.session.run_js("return location.href")
        self.assertEqual(page, "corvane-app://card/index.html")

    def test_no_context_menu(self):
        x, y, width, height = window_geometry(self.window)
        before = visible_windows()
        self.session.run_js("window.contextMenus = 0; document.addEventListener('contextmenu',"
                            " () => { window.contextMenus += 1; }); return true;")
        run("xdotool", "mousemove", str(x + width // 2), str(y + height - 30), "click", "3")
        # The page has seen the click; the engine asked for its menu before the page answers
        # the next call, so a menu would be mapped by then.
        wait_for("the right click in the page",
                 lambda: self.session.run_js("return window.contextMenus") >= 1, 10)
        self.session.run_js("return true")
        self.assertEqual(visible_windows(), before)
        run("xdotool", "key", "Escape")

    def test_second_request_brings_the_open_card_forward(self):
        card_processes = self.session.card_processes()
        set_input_focus_to_root()
        self.assertNotEqual(int(run("xdotool", "getwindowfocus").strip() or 0), self.window)
        self.session.click_menu(SHOW_CARD)
        wait_for("the card focused",
                 lambda: run("xdotool", "getwindowfocus").strip() == str(self.window), 10)
        self.assertEqual(self.session.card_windows(), [self.window])
        self.assertEqual(self.session.card_processes(), card_processes)

    def test_page_comes_back_after_its_web_process_dies(self):
        before = self.session.count_calls("get_contact_info")
        victims = self.session.web_processes()
        self.assertTrue(victims)
        for pid in victims:
            os.kill(pid, signal.SIGKILL)
        wait_for("the page loaded again",
                 lambda: self.session.count_calls("get_contact_info") > before, 30)
        wait_for("the page complete", lambda: self.session.run_js(
            "return document.readyState === 'complete'"), 30)
        self.assertEqual(self.session.card_windows(), [self.window])

    def test_policy_blocks_injected_inline_script(self):
        outcome = self.session.run_js("""
return await new Promise((resolve) => {
  const seen = [];
  document.addEventListener('securitypolicyviolation',
      (e) => seen.push(e.effectiveDirective || e.violatedDirective));
  const script = document.createElement('script');
  script.textContent = 'window.injectedRan = true;';
  document.body.appendChild(script);
  setTimeout(() => resolve({ seen, injectedRan: window.injectedRan === true,
                             ownScript: typeof window.nativeBridge === 'object' }), 500);
});""")
        self.assertFalse(outcome["injectedRan"])
        self.assertTrue(any(d.startswith("script-src") for d in outcome["seen"]), outcome)
        # The page's own script ran: it made the get_contact_info call seen above.
        self.assertTrue(any('"cmd":"get_contact_info"' in e for e in self.session.events()))

    def test_page_dialogs_are_native_boxes_owned_by_the_card(self):
        # The page waits in confirm() until the box is answered, so the script that opens it
        # returns first and the box comes a little later.
        for answer, key, expected in (("Return", "Return", True), ("Escape", "Escape", False)):
            self.session.run_js(
                "window.answer = undefined;"
                "setTimeout(() => { window.answer = confirm('Go on?'); }, 300); return true;")
            box = wait_for("the confirm box", lambda: [
                w for w in self.session.card_windows() if w != self.window], 10)[0]
            self.assertIn("window id # 0x%x" % self.window,
                          window_property(box, "WM_TRANSIENT_FOR"))
            run("xdotool", "windowfocus", "--sync", str(box))
            run("xdotool", "key", key)
            wait_for("the answer", lambda: self.session.run_js(
                "return window.answer !== undefined"), 10)
            self.assertIs(self.session.run_js("return window.answer"), expected, answer)
        # prompt() is declined without a box.
        self.assertIsNone(self.session.run_js("return prompt('Name?', 'x')"))
        self.assertEqual(self.session.card_windows(), [self.window])


LAST_WINDOW_LINE = "the program's last window was closed (about): the program ends"


class Closing(unittest.TestCase):
    """Each way of closing the card ends the program with status 0 and says so in the log's last
    line; Quit with the card open writes nothing."""

    def close_with(self, how, line=LAST_WINDOW_LINE):
        session = Session()
        try:
            session.click_menu(SHOW_CARD)
            session.wait_hydrated()
            window = session.card_window()
            how(session, window)
            self.assertEqual(session.wait_exit(), 0, session.stderr())
            logged = session.log_texts()
            self.assertTrue(logged and logged[0].startswith("start: "), logged)
            if line:
                self.assertEqual(logged[-1], line)
                self.assertEqual(session.stderr().splitlines()[-1:], [line])
            else:
                self.assertEqual(logged[1:], [])
                self.assertNotIn("last window", session.stderr())
        finally:
            session.close()

    def test_quit_with_the_card_open_writes_no_line(self):
        self.close_with(lambda s, w: s.click_menu("Quit"), line=None)

    def test_close_button_calls_close_about(self):
        self.close_with(lambda s, w: s.run_js("setTimeout(() => %s, 100); return 1" % (
            "document.getElementById('close').click()")))

    def test_page_window_close(self):
        self.close_with(lambda s, w: s.run_js("setTimeout(() => window.close(), 100); return 1"))

    def test_close_box(self):
        self.close_with(lambda s, w: s.send_delete(w))


class LostPage(unittest.TestCase):
    def test_card_that_keeps_losing_its_page_closes_as_failed_and_comes_again(self):
        session = Session()
        failed = "contact window failed: the card's web process ended too often"
        try:
            session.click_menu(SHOW_CARD)
            session.wait_hydrated()
            # Three reloads, then the card gives up.
            for reload in range(4):
                calls = session.count_calls("get_contact_info")
                for pid in wait_for("a web process", session.web_processes, 20):
                    os.kill(pid, signal.SIGKILL)
                if reload < 3:
                    wait_for("the page again", lambda: session.count_calls(
                        "get_contact_info") > calls, 30)
            wait_for("the failure line", lambda: failed in session.stderr(), 20)
            self.assertIsNone(session.process.poll(), "the program runs on")
            box = session.card_window()  # the fallback box carries the card's title
            run("xdotool", "windowfocus", "--sync", str(box))
            run("xdotool", "key", "Return")
            wait_for("the box gone", lambda: not session.card_windows(), 10)
            calls = session.count_calls("get_contact_info")
            session.click_menu(SHOW_CARD)
            wait_for("the card again", lambda: session.count_calls("get_contact_info") > calls, 30)
            self.assertEqual(len(session.card_windows()), 1)
        finally:
            session.close()


FAKE_BWRAP = """#!/bin/sh
echo "bwrap: setting up uid map: Permission denied" >&2
exit 1
"""
FAKE_BROWSER = """#!/bin/sh
printf '%%s\\n' "$@" > "%s"
"""


class CardProcessEnds(unittest.TestCase):
    """Whatever ends the card process costs only the card: one line, the fallback box, the tray
    item still answering, and the next request tries again."""

    def assert_only_the_card_failed(self, session, lines, expect):
        line = wait_for("the failure line", lambda: failure_lines(session)[lines:], 60)[0]
        self.assertIn(expect, line)
        self.assertIsNone(session.process.poll(), "the program runs on")
        wait_for("the card process gone", lambda: not session.card_processes(), 10)
        box = session.card_window()  # the fallback box carries the card's title
        run("xdotool", "windowfocus", "--sync", str(box))
        run("xdotool", "key", "Return")
        wait_for("the box gone", lambda: not session.card_windows(), 10)
        self.assertEqual(len(failure_lines(session)), lines + 1, session.stderr())

    def test_card_process_killed_or_crashed(self):
        # A crash is a real bad memory access inside the card process (the probe makes one): a
        # SIGSEGV sent from outside is taken by the JavaScript engine's own handler.
        for sig, name in ((signal.SIGKILL, "Killed"), (signal.SIGSEGV, "Segmentation fault")):
            with self.subTest(signal=name):
                # No core file of a web engine left behind.
                session = Session(prefix=["prlimit", "--core=0"])
                try:
                    session.click_menu(SHOW_CARD)
                    session.wait_hydrated()
                    if sig == signal.SIGKILL:
                        os.kill(session.card_process(), sig)
                    else:
                        session.crash_card()
                    self.assert_only_the_card_failed(
                        session, 0, "the card process was ended by signal %d (%s)" % (sig, name))
                    session.click_menu(SHOW_CARD)
                    session.wait_hydrated()
                    self.assertEqual(len(session.card_windows()), 1)
                finally:
                    session.close()

    def test_sandbox_that_cannot_start(self):
        prefix = mount_namespace_prefix()
        if prefix is None:
            self.skipTest("no private mount namespace (unshare --mount) can be made here")
        fakes = tempfile.mkdtemp(prefix="corvane-sandbox-")
        launched = os.path.join(fakes, "launched.txt")
        wrapper = os.path.join(fakes, "in-namespace")
        for path, text in ((os.path.join(fakes, "bwrap"), FAKE_BWRAP),
                           (os.path.join(fakes, "chromium"), FAKE_BROWSER % launched),
                           (wrapper, "#!/bin/sh\nset -e\n"
                                     "mount --bind %s/bwrap /usr/bin/bwrap\n"
                                     "mount --bind %s/chromium /usr/bin/chromium\n"
                                     "mount -t tmpfs tmpfs /opt\n"
                                     'exec "$@"\n' % (fakes, fakes))):
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)
        session = Session(prefix=prefix + [wrapper])
        try:
            session.click_menu(SHOW_CARD)
            self.assert_only_the_card_failed(session, 0, "the card process")
            # The tray item still answers a left click: the portal opens (in the fake browser).
            session.activate()
            wait_for("the portal launched", lambda: os.path.exists(launched), 20)
            session.click_menu(SHOW_CARD)
            self.assert_only_the_card_failed(session, 1, "the card process")
        finally:
            session.close()
            shutil.rmtree(fakes, ignore_errors=True)


class ProgramEnds(unittest.TestCase):
    def test_no_card_process_outlives_the_program(self):
        for sig in (signal.SIGTERM, signal.SIGKILL):
            with self.subTest(signal=sig.name):
                session = Session()
                try:
                    session.click_menu(SHOW_CARD)
                    session.wait_hydrated()
                    card = session.card_process()
                    os.kill(session.process.pid, sig)
                    session.process.wait(20)
                    wait_for("the card process gone", lambda: gone(card), 2.0)
                finally:
                    session.close()

    def test_copy_outlives_the_program_with_a_clipboard_manager(self):
        # A manager that keeps a copy only when the program hands it over as the program ends.
        manager = subprocess.Popen([os.path.join(BIN, "clipboard_manager")],
                                   stdout=subprocess.PIPE)
        session = None
        try:
            self.assertEqual(read_line(manager, "the manager ready"), "ready")
            session = Session()
            session.click_menu(SHOW_CARD)
            session.wait_hydrated()
            session.run_js(click("[data-copy=email]"))
            wait_for("the copy", lambda: clipboard() == RECORD["email"], 10)
            session.run_js("setTimeout(() => document.getElementById('close').click(), 100);"
                           " return 1")
            self.assertEqual(session.wait_exit(), 0, session.stderr())
            # Saved by the protocol while the program ended; served once the program was gone.
            self.assertRegex(read_line(manager, "the save"), r"^saved [1-9]")
            self.assertEqual(read_line(manager, "the manager serving"), "serving")
            self.assertEqual(clipboard(), RECORD["email"])
        finally:
            if session is not None:
                session.close()
            manager.kill()
            manager.wait()
            manager.stdout.close()


class ActivationToken(unittest.TestCase):
    def test_card_window_gets_the_token_of_the_request_that_opened_it(self):
        token = "corvane-test-token-%d" % os.getpid()
        session = Session()
        try:
            item, item_path = session.items[0]
            session._call(item, item_path, "org.kde.StatusNotifierItem",
                          "ProvideXdgActivationToken", GLib.Variant("(s)", (token,)))
            session.click_menu(SHOW_CARD)
            card = session.card_process()

            def card_environment():
                # Empty while the new process is still being set up by exec.
                with open("/proc/%d/environ" % card, "rb") as f:
                    return dict(entry.split(b"=", 1) for entry in f.read().split(b"\0")
                                if b"=" in entry)
            environment = wait_for("the card's environment", card_environment, 10)
            self.assertEqual(environment.get(b"XDG_ACTIVATION_TOKEN"), token.encode())
            self.assertEqual(environment.get(b"DESKTOP_STARTUP_ID"), token.encode())
        finally:
            session.close()


class Scaled(unittest.TestCase):
    def test_size_doubles_at_scale_two(self):
        session = Session({"GDK_SCALE": "2"})
        try:
            session.click_menu(SHOW_CARD)
            session.wait_hydrated()
            _, _, width, height = window_geometry(session.card_window())
            self.assertEqual((width, height), (720, 936))
        finally:
            session.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
