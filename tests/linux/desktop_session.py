"""What the Linux program tests share: a private mount namespace for the fake browser, the program's
fixed names, files written whole, and waiting for a condition.

Import it before GObject introspection: `in_private_mount_namespace(__file__)` re-runs the test in a
mount namespace of its own, so it must come before anything a re-run would repeat.
"""
import os
import subprocess
import sys
import time

FAKE_BROWSER = "/opt/microsoft/msedge/msedge"
APP_ID = "example.brevant.corvane.supporttray"
TITLE = "Brevant Corvane Portal"
TICKETS = "https://portal.brevant.example/tickets"
WAIT = 20.0
WAITING_FOR_TRAY_LINE = (
    "no tray to show the icon yet: this desktop runs no StatusNotifier host and no system tray "
    "(on GNOME, the AppIndicator extension adds one); the program runs on and shows the icon "
    "when a tray appears, and starting it again opens the ticket list")
TRAY_APPEARED_LINE = "a tray has appeared: the tray icon is shown"
# One XFCE panel holding only its notification area (xfce4-panel's xfconf channel file).
PANEL_CHANNEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="1"/>
      <property name="length-adjust" type="bool" value="true"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array"><value type="int" value="1"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""


def in_private_mount_namespace(script):
    """Re-runs `script` with its arguments in a mount namespace of its own, once."""
    if os.environ.get("CORVANE_TEST_NAMESPACE") == "1":
        return
    os.environ["CORVANE_TEST_NAMESPACE"] = "1"
    # A mount namespace needs the right to make one: root has it on an ordinary machine; inside a
    # container without it, a user namespace of our own grants it where the kernel allows that.
    namespace = ["unshare", "--mount", "--propagation", "private"]
    for prefix in (namespace, ["unshare", "--user", "--map-root-user", "--mount",
                               "--propagation", "private"]):
        if subprocess.run(prefix + ["true"], stderr=subprocess.DEVNULL).returncode == 0:
            os.execvp("unshare", prefix + [sys.executable, os.path.abspath(script)] + sys.argv[1:])
    sys.exit("cannot make a private mount namespace (unshare --mount) for the fake browser")


def write(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def clear_folder(folder):
    for name in os.listdir(folder):
        os.unlink(os.path.join(folder, name))


def wait_for(predicate, what, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")
