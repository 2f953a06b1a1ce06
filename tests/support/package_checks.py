"""What the package tests share: the running tally of checks, and the processes they start (plain
commands, and Windows programs in a Wine prefix of their own)."""

import argparse
import os
import re
import shutil
import signal
import subprocess
import time
from pathlib import Path

failures = []
passed = [0]


def check(condition, what, detail=""):
    if condition:
        passed[0] += 1
        print(f"ok   {what}")
    else:
        print(f"FAIL {what}" + (f"\n     {detail}" if detail else ""))
        failures.append(what)
    return condition


def prepare_run(names):
    """Reads the test's --options (every one of `names` required), makes its work folder afresh and
    checks that the session's template prefix is ready: (arguments, work folder), or None when
    the template is missing (said as a failure)."""
    parser = argparse.ArgumentParser()
    for name in names:
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    work = Path(args.work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    if not Path(args.template, ".ready").is_file():
        print(f"FAIL no Wine template prefix at {args.template}")
        return None
    return args, work


def output(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def unix_to_windows(path):
    return "Z:" + str(path).replace("/", "\\")


class WinePrefix:
    """A private display, a copy of the session's template prefix and a Wine server of its own:
    the shared test session is left alone. Everything started here is ended by process id or
    through this prefix's own server."""

    def __init__(self, template, work):
        self.work = work
        self.prefix = work / "prefix"
        self.log = open(work / "wine.log", "w")
        shutil.rmtree(self.prefix, ignore_errors=True)
        shutil.copytree(template, self.prefix, symlinks=True)
        display_file = work / "display"
        display_file.unlink(missing_ok=True)
        with open(display_file, "w") as out:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(out.fileno()), "-screen", "0", "1280x1024x24",
                 "-nolisten", "tcp", "-ac"], pass_fds=(out.fileno(),),
                stdout=self.log, stderr=self.log)
        for _ in range(100):
            if display_file.read_text().strip():
                break
            time.sleep(0.1)
        display = display_file.read_text().strip()
        if not display:
            raise RuntimeError("Xvfb did not start")
        self.env = dict(os.environ, WINEPREFIX=str(self.prefix), DISPLAY=":" + display,
                        WINEDEBUG="-all", DBUS_SESSION_BUS_ADDRESS="disabled:")
        self.env.pop("CORVANE_WINE_STATE", None)
        self.server = subprocess.Popen(["wineserver", "-f", "-p"], env=self.env,
                                       stdout=self.log, stderr=self.log)
        self.run(["cmd", "/c", "exit"])

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=self.log, stderr=self.log)
        for process in (self.server, self.xvfb):
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.send_signal(signal.SIGKILL)
                process.wait()
        self.log.close()

    def run(self, arguments, env=None, timeout=120):
        """Runs a Windows program; Wine's output goes to the log file, never into a pipe that
        the server would keep open."""
        started = time.monotonic()
        status = subprocess.run(["wine"] + arguments, env=dict(self.env, **(env or {})),
                                stdout=self.log, stderr=self.log, timeout=timeout).returncode
        print(f"     wine {' '.join(arguments)} -> {status} ({time.monotonic() - started:.1f} s)")
        return status

    def msiexec(self, *arguments):
        return self.run(["msiexec"] + list(arguments))

    def reg_query(self, key):
        """The values under `key` and its subkeys, as {subkey: {name: (type, data)}}."""
        out = subprocess.run(["wine", "reg", "query", key, "/s"], env=self.env,
                             capture_output=True, text=True, errors="replace").stdout
        keys = {}
        current = None
        for line in out.replace("\r", "").splitlines():
            if line.startswith("HKEY_"):
                current = keys.setdefault(line, {})
            elif current is not None and line.startswith("    "):
                # Values may end in blanks (the login entry does): keep them.
                parts = re.split(r" {4}", line[4:], maxsplit=2)
                if len(parts) >= 2:
                    current[parts[0]] = (parts[1], parts[2] if len(parts) == 3 else "")
        return keys

    def path(self, windows_path):
        """The Unix path of a C: path inside the prefix."""
        assert windows_path[:3].upper() == "C:\\"
        return self.prefix / "drive_c" / windows_path[3:].replace("\\", "/")
