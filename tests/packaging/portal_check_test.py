#!/usr/bin/env python3
"""The technician's check (brevant-portal-check.exe) under Wine, installed from a package with the
program in a prefix of its own, with the program running and the fake browser where Edge belongs.

A healthy installation must end with status 0, with "not checked" and its reason on every line that
Wine cannot answer and "ok" on every other; then each prepared fault of the machine (login entry
missing, switched off, naming another program; no browser; a policy forcing the browser's user data
folder; the icon taken away; no instance running) must turn exactly its own line into a problem and
the status into 1. The report file beside the log must hold what standard output showed.

A table of states real endpoints have follows (STATES): each one a healthy machine must not take
for a problem ends with status 0 and its line "ok" (or "not checked" where that is the truth), and
each fault the check once missed turns exactly its own line into a problem. The interactive run
must leave a foreign browser window alone, leave the login entry as it found it, and mark its own
clicks in the log so that the next plain run quotes none of what they caused.

Usage: portal_check_test.py --program EXE --check EXE --loader DLL --browser EXE --remover EXE
                            --cover EXE
                            --make-msi SCRIPT --wxs WXS --icon ICO --template PREFIX --work DIR
"""

import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from package_checks import (WinePrefix, check, failures, passed, prepare_run,  # noqa: E402
                            unix_to_windows)

INSTALL_DIR = r"C:\Program Files\Brevant\Corvane"
PROGRAM = INSTALL_DIR + r"\brevant-portal-tray.exe"
CHECK = INSTALL_DIR + r"\brevant-portal-check.exe"
EDGE = r"C:\Program Files\Microsoft\Edge\Application\msedge.exe"
# As the program names it: its folder, then the relative path with forward slashes.
EDGE_AS_FOUND = r"C:\Program Files\Microsoft/Edge/Application/msedge.exe"
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
APPROVED_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
EDGE_POLICIES = r"HKLM\SOFTWARE\Policies\Microsoft\Edge"
LINE = re.compile(r"^(?P<name>[A-Za-z&][^:]*): (?P<verdict>ok|problem|not checked)(?:: (?P<evidence>.*))?$")
POLICIES_EXPLORER = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\Explorer"
MACHINE_RUN_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Run"
# What Wine cannot answer: an unsigned build has no signature to verify, Wine's shell gives no icon
# rectangles and has no taskbar to compare them with, and Wine runs no WebView2 runtime.
NOT_CHECKED_UNDER_WINE = {"signature", "icon place", "web view runtime", "web view environment"}


def build_package(args, work):
    output = work / "corvane-check.msi"
    command = ["cmake", f"-DPROGRAM={args.program}", f"-DCHECK={args.check}", f"-DICON={args.icon}",
               f"-DWXS={args.wxs}", f"-DOUTPUT={output}", f"-DWORK_DIR={work / 'msi'}",
               f"-DWEBVIEW2_LOADER={args.loader}", f"-DWEBVIEW2_LOADER_LICENSE={work / 'LICENSE.txt'}"]
    (work / "LICENSE.txt").write_text("Licence notice of the web view loader (stand-in)\n")
    subprocess.run(command + ["-P", args.make_msi], check=True, stdout=subprocess.DEVNULL)
    return output


def check_package_without_loader(args, work):
    """A package built without the loader says so loudly and installs its note in its place."""
    output = work / "corvane-no-loader.msi"
    built = subprocess.run(["cmake", f"-DPROGRAM={args.program}", f"-DCHECK={args.check}",
                            f"-DICON={args.icon}", f"-DWXS={args.wxs}", f"-DOUTPUT={output}",
                            f"-DWORK_DIR={work / 'msi-no-loader'}", "-P", args.make_msi],
                           capture_output=True, text=True)
    files = subprocess.run(["msiinfo", "export", str(output), "File"], capture_output=True,
                           text=True).stdout
    check(built.returncode == 0 and "WITHOUT the web view loader" in built.stderr and
          "WebView2Loader.not-included.txt" in files and "WebView2Loader.dll" not in files,
          "a package built without the loader says so and carries the note in its place",
          built.stderr[-600:] + files)


class Report:
    def __init__(self, status, text):
        self.status = status
        self.text = text
        self.lines = {}
        self.quoted = {}
        current = None
        for line in text.splitlines():
            match = LINE.match(line)
            if match:
                current = match["name"]
                self.lines[current] = (match["verdict"], match["evidence"] or "")
            elif line.startswith("    | ") and current is not None:
                self.quoted.setdefault(current, []).append(line[6:])

    def verdict(self, name):
        return self.lines.get(name, ("missing", ""))[0]

    def named(self, verdict):
        return {name for name, (v, _) in self.lines.items() if v == verdict}


def run_check(wine, work, name, extra=(), executable=CHECK, env=None):
    out = work / f"report-{name}.txt"
    for attempt in (1, 2):
        with open(out, "w") as stdout:
            status = subprocess.run(["wine", executable, *extra], env=dict(wine.env, **(env or {})),
                                    stdout=stdout, stderr=wine.log, timeout=240).returncode
        text = out.read_text(errors="replace").replace("\r", "")
        # Once in many runs under load, a start under Wine printed nothing at all (seen only for
        # a copy just made). Said in the output and tried once more; a second empty run stands.
        if text or status == 2 or attempt == 2:
            return Report(status, text)
        print(f"NOTE the check ({name}) printed nothing, status {status}; run once more")


def wait_for_check(wine, work, done, seconds=60):
    deadline = time.monotonic() + seconds
    report = run_check(wine, work, "waiting")
    while not done(report) and time.monotonic() < deadline:
        time.sleep(0.5)
        report = run_check(wine, work, "waiting")
    return report


def check_fault(wine, work, what, line, report, evidence):
    print(f"--- {what}")
    check(report.status == 1, f"{what}: status 1", f"status {report.status}\n{report.text}")
    check(report.named("problem") == {line}, f"{what}: only '{line}' is a problem",
          f"problems: {sorted(report.named('problem'))}\n{report.text}")
    found = report.lines.get(line, ("", ""))[1]
    check(evidence in found, f"{what}: '{line}' says {evidence!r}", found)


def main():
    prepared = prepare_run(("program", "check", "loader", "browser", "remover", "cover", "make-msi",
                            "wxs", "icon", "template", "work"))
    if prepared is None:
        return 1
    args, work = prepared
    package = build_package(args, work)
    check_package_without_loader(args, work)
    wine = WinePrefix(Path(args.template), work)
    program = None
    try:
        status = wine.msiexec("/i", unix_to_windows(package), "/qn")
        check(status == 0, "the package installs", f"status {status}")
        edge = wine.path(EDGE)
        edge.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(args.browser, edge)
        # The fake browser records each start and opens one app window as the browser sizes it.
        records = work / "browser-records"
        records.mkdir()
        browser_env = dict(wine.env, CORVANE_FAKE_BROWSER_MODE="scaled",
                           CORVANE_FAKE_BROWSER_SECONDS="120",
                           CORVANE_FAKE_BROWSER_RECORD=unix_to_windows(records))
        program = subprocess.Popen(["wine", PROGRAM], env=browser_env, stdout=wine.log,
                                   stderr=wine.log)
        run_cases(wine, work, args, program, browser_env)
    finally:
        if program is not None and program.poll() is None:
            program.kill()
            program.wait()
        wine.close()
    print(f"\nchecks: {passed[0]} passed, {len(failures)} failed")
    return 1 if failures else 0


def sign_with_throwaway_certificate(work, file):
    key, cert, bundle, password = (work / n for n in ("key.pem", "cert.pem", "cert.p12", "pass"))
    password.write_text("throwaway\n")
    quiet = dict(check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "2", "-subj", "/CN=Throwaway"], **quiet)
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", bundle,
                    "-passout", "file:" + str(password)], **quiet)
    signed = work / "signed.exe"
    subprocess.run(["osslsigncode", "sign", "-pkcs12", bundle, "-readpass", password,
                    "-h", "sha256", "-in", file, "-out", signed], **quiet)
    replace_file(file, signed.read_bytes())


def replace_file(file, data):
    """Puts new contents in place under the file's name without writing into the old file: the
    running program maps its image from that file, and pages it has not read yet would come
    from the new contents."""
    staged = file.with_name(file.name + ".new")
    staged.write_bytes(data)
    os.replace(staged, file)


def browser_starts(work):
    return len(list((work / "browser-records").glob("record-*.json")))


def window_count(report, name):
    match = re.match(r"(\d+) portal windows? appeared", report.lines.get(name, ("", ""))[1])
    return int(match.group(1)) if match else None


def check_interactive(wine, work, browser_env):
    """The technician's watched run against Wine's tray: the counts must be what happened (how
    many browsers the clicks started), whatever the program should have done. Meanwhile the user's
    own browser windows keep appearing (the fake browser started from outside the program): the
    run must neither count nor close them. The login entry is switched off before it and must be
    so after it, and the next plain run must quote none of the lines its clicks caused."""
    wine.run(["reg", "add", APPROVED_KEY, "/v", "Corvane", "/t", "REG_BINARY",
              "/d", "030000000086cdb1058edd01", "/f"])
    approval_before = wine.reg_query(APPROVED_KEY)
    starts = browser_starts(work)
    foreign_records = work / "foreign-records"
    foreign_records.mkdir(exist_ok=True)
    foreign_env = dict(browser_env, CORVANE_FAKE_BROWSER_RECORD=unix_to_windows(foreign_records))
    out = work / "report-interactive.txt"
    foreign = []
    with open(out, "w") as stdout:
        interactive = subprocess.Popen(["wine", CHECK, "--interactive"], env=wine.env,
                                       stdout=stdout, stderr=wine.log)
        # A foreign window every few seconds while the check clicks and waits.
        while interactive.poll() is None and len(foreign) < 8:
            time.sleep(4)
            foreign.append(subprocess.Popen(["wine", EDGE], env=foreign_env, stdout=wine.log,
                                            stderr=wine.log))
        interactive.wait(timeout=240)
    report = Report(interactive.returncode, out.read_text(errors="replace").replace("\r", ""))
    print(report.text)
    started = browser_starts(work) - starts
    alive = [p for p in foreign if p.poll() is None]
    check(foreign and len(alive) == len(foreign),
          "interactive: the user's own browser windows are left open",
          f"{len(foreign) - len(alive)} of {len(foreign)} foreign browsers ended")
    for process in foreign:
        if process.poll() is None:
            process.kill()
            process.wait()
    check(report.verdict("one click") == "ok", "interactive: one click opens one portal window "
          "of 600x800 logical pixels", str(report.lines.get("one click")))
    counted = (window_count(report, "one click") or 0) + (window_count(report, "double click") or 0)
    check(window_count(report, "one click") == 1 and counted == started,
          "interactive: the windows counted are the browsers the clicks started (no foreign one)",
          f"counted {counted}, started {started}")
    check(report.verdict("double click") == ("ok" if started - 1 == 1 else "problem"),
          "interactive: the double click's line says what happened",
          str(report.lines.get("double click")))
    check(report.verdict("icon tooltip") == "ok", "interactive: Wine's tray shows the tooltip",
          str(report.lines.get("icon tooltip")))
    check(report.verdict("Enter on the icon") == "not checked" and
          "keyboard focus" in report.lines.get("Enter on the icon", ("", ""))[1],
          "interactive: Enter is not checked under Wine, with the reason",
          str(report.lines.get("Enter on the icon")))
    card = report.lines.get("contact card", ("", ""))
    check(card[0] == "not checked" and "contact box" in card[1],
          "interactive: the card's missing web view is not checked under Wine, with what showed",
          str(card))
    check(not [w for w in report.text.splitlines() if "portal windows appeared" in w and
               "closed again" not in w], "interactive: what it opened is closed again")
    check(wine.reg_query(APPROVED_KEY) == approval_before,
          "interactive: the login entry switched off stays switched off",
          str(wine.reg_query(APPROVED_KEY)))
    saved = sorted(wine.prefix.glob("drive_c/users/*/AppData/Local/Brevant/Corvane/logs/"
                                    "portal-check*.txt"))
    check({p.name for p in saved} >= {"portal-check.txt", "portal-check-interactive.txt"},
          "interactive: its report has a file of its own; the plain one is kept",
          str([p.name for p in saved]))
    wine.run([PROGRAM, "--login-entry"])
    after = run_check(wine, work, "after-interactive")
    check(after.status == 0, "after the interactive run the machine is as before (status 0)",
          after.text)
    check(not after.quoted.get("log file"),
          "after the interactive run, the plain run quotes no line its clicks caused",
          str(after.quoted.get("log file")))


def check_covered_icon(wine, work, args):
    """A window over the notification area: the interactive run clicks nothing and says it could
    not click the icon, instead of blaming the icon."""
    cover = subprocess.Popen(["wine", unix_to_windows(Path(args.cover).resolve()), "90"],
                             env=wine.env, stdout=subprocess.PIPE, stderr=wine.log, text=True)
    try:
        ready = cover.stdout.readline().strip()
        check(ready == "covered", "a window lies over Wine's system tray", ready)
        starts = browser_starts(work)
        report = run_check(wine, work, "covered", ["--interactive"])
        for name in ("icon tooltip", "one click", "double click", "contact card"):
            verdict, evidence = report.lines.get(name, ("missing", ""))
            check(verdict == "not checked" and "could not click the icon" in evidence and
                  "CorvaneTestCover" in evidence,
                  f"covered icon: '{name}' says it could not click the icon",
                  f"{verdict}: {evidence}")
        check(browser_starts(work) == starts, "covered icon: no click reached the program",
              f"{browser_starts(work) - starts} browser starts")
    finally:
        cover.kill()
        cover.wait()


def short_path(wine, path):
    """The 8.3 form of an existing path, as Wine names it."""
    script = wine.path(r"C:\short-path.bat")
    script.write_text(f'@for %%I in ("{path}") do @echo %%~sI\r\n')
    out = subprocess.run(["wine", "cmd", "/c", r"C:\short-path.bat"], env=wine.env,
                         capture_output=True, text=True, errors="replace").stdout
    return out.strip().splitlines()[-1].strip() if out.strip() else ""


def immutable_works(work):
    """Whether this file system lets a file be made unwritable even for root (chattr +i): the
    tests run as root, whom a read-only mode does not stop."""
    probe = work / "immutable-probe"
    probe.write_text("x")
    made = subprocess.run(["chattr", "+i", probe], capture_output=True).returncode == 0
    subprocess.run(["chattr", "-i", probe], capture_output=True)
    return made


def log_file(wine):
    found = sorted(wine.prefix.glob("drive_c/users/*/AppData/Local/Brevant/Corvane/logs/"
                                    "corvane.log"))
    return found[0] if found else None


class State:
    """One row of the table: how to make the state, how to undo it, and what the check must say:
    `line` is the line looked at; `verdict` "ok"/"not checked" (status 0, no problem) or "problem"
    (status 1, exactly that line a problem); `evidence` a part of the line's text; `absent` a
    text that no line may hold."""

    def __init__(self, name, line, verdict, evidence, make, undo, absent=None, run=None,
                 extra=()):
        self.name, self.line, self.verdict, self.evidence = name, line, verdict, evidence
        self.make, self.undo, self.absent, self.run = make, undo, absent, run
        self.extra = extra


def states(wine, work):
    reg = lambda *a: wine.run(["reg", *a])  # noqa: E731
    restore_entry = lambda: (reg("delete", MACHINE_RUN_KEY, "/v", "Corvane", "/f"),  # noqa: E731
                             wine.run([PROGRAM, "--login-entry"]))
    install = wine.path(INSTALL_DIR)
    loader = install / "WebView2Loader.dll"
    left_out = install / "WebView2Loader.not-included.txt"
    log = log_file(wine)
    long_local = "C:\\" + "\\".join(["a" * 50] * 5) + "\\" + "b" * 12  # 270 characters
    # Wine sets %LOCALAPPDATA% from the profile at each start: set it in a script instead.
    wine.path(r"C:\long-local.bat").write_text(
        f"@set LOCALAPPDATA={long_local}\r\n@\"{CHECK}\"\r\n@exit /b %ERRORLEVEL%\r\n")
    stick = wine.path(r"C:\stick")
    downloads = wine.path(r"C:\users\Public\Downloads")

    def copy_beside(folder):
        folder.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(wine.path(CHECK), folder / "brevant-portal-check.exe")
        shutil.copyfile(wine.path(PROGRAM), folder / "brevant-portal-tray.exe")

    def program_away():
        copy_beside(downloads)
        wine.path(PROGRAM).rename(wine.path(PROGRAM).with_suffix(".away"))

    def program_back():
        wine.path(PROGRAM).with_suffix(".away").rename(wine.path(PROGRAM))

    def add_log_lines(lines):
        def make():
            with open(log, "ab") as out:
                out.writelines(line + b"\r\n" for line in lines)
        return make

    def loader_left_out():
        loader.rename(loader.with_suffix(".away"))
        left_out.write_text("built without the loader\r\n")

    def loader_back():
        left_out.unlink(missing_ok=True)
        loader.with_suffix(".away").rename(loader)

    short = short_path(wine, PROGRAM)
    return [
        # What a healthy machine must not be blamed for.
        State("login entry with %ProgramFiles% (REG_EXPAND_SZ)", "login entry", "ok",
              "variables expanded at logon",
              lambda: reg("add", RUN_KEY, "/v", "Corvane", "/t", "REG_EXPAND_SZ", "/d",
                          r'"%ProgramFiles%\Brevant\Corvane\brevant-portal-tray.exe"', "/f"),
              restore_entry),
        State(f"login entry with the short path {short}", "login entry", "ok", "starts " + PROGRAM,
              lambda: reg("add", RUN_KEY, "/v", "Corvane", "/d", f'"{short}"', "/f"),
              restore_entry),
        State("login entry under HKLM only", "login entry", "ok", "HKLM",
              lambda: (reg("delete", RUN_KEY, "/v", "Corvane", "/f"),
                       reg("add", MACHINE_RUN_KEY, "/v", "Corvane", "/d", f'"{PROGRAM}"', "/f")),
              restore_entry),
        State("URLBlocklist of other schemes and another path", "browser policies", "ok", "",
              lambda: [reg("add", EDGE_POLICIES + r"\URLBlocklist", "/v", str(n), "/d", entry, "/f")
                       for n, entry in enumerate(("file://*", "javascript://*", "http://*",
                                                  "portal.brevant.example/admin"), 1)],
              lambda: reg("delete", EDGE_POLICIES, "/f"), absent="blocks"),
        State("the check on a stick with a copy of the program", "program", "ok", PROGRAM,
              lambda: copy_beside(stick), lambda: shutil.rmtree(stick), absent=r"C:\stick",
              run=r"C:\stick\brevant-portal-check.exe"),
        State("a package built without the web view loader", "web view loader", "not checked",
              "built without the web view loader", loader_left_out, loader_back),
        # Faults the check once missed, or named wrongly.
        State("the installed program missing, a copy in Downloads", "program", "problem",
              "no program at " + PROGRAM, program_away, program_back, absent="Downloads",
              run=r"C:\users\Public\Downloads\brevant-portal-check.exe"),
        State("%LOCALAPPDATA% of 270 characters", "log file", "problem", "270 characters long",
              lambda: None, lambda: None, absent="not set", run="cmd",
              extra=("/c", r"C:\long-local.bat")),
        State("login entry unquoted with blanks", "login entry", "problem",
              "not in quotation marks",
              lambda: reg("add", RUN_KEY, "/v", "Corvane", "/d", PROGRAM, "/f"), restore_entry),
        State("DisableCurrentUserRun", "login entry", "problem", "DisableCurrentUserRun",
              lambda: reg("add", POLICIES_EXPLORER, "/v", "DisableCurrentUserRun", "/t",
                          "REG_DWORD", "/d", "1", "/f"),
              lambda: reg("delete", POLICIES_EXPLORER, "/v", "DisableCurrentUserRun", "/f")),
        State("a log file the user cannot write", "log file", "problem", "cannot write",
              lambda: subprocess.run(["chattr", "+i", log], check=True),
              lambda: subprocess.run(["chattr", "-i", log], check=True)),
        State("the web view loader gone from a package that had it", "web view loader",
              "problem", "install the package again",
              lambda: loader.rename(loader.with_suffix(".away")),
              lambda: loader.with_suffix(".away").rename(loader)),
        State("failure lines in other case, control bytes and bad UTF-8 in the log", "log file",
              "ok", "failure lines",
              add_log_lines([b"2026-12-17T09:00:00.000+00:00 [7] Failed to setup app: 0x1",
                             b"2026-12-17T09:00:01.000+00:00 [7] Could not read \x1b[2J\xff it"]),
              lambda: None, absent="\x1b"),
    ]


def check_state(wine, work, state):
    print(f"--- {state.name}")
    state.make()
    try:
        report = run_check(wine, work, "state", state.extra, executable=state.run or CHECK)
    finally:
        state.undo()
    problems = report.named("problem")
    verdict, evidence = report.lines.get(state.line, ("missing", ""))
    good = verdict == state.verdict and state.evidence in evidence
    if state.verdict == "problem":
        good = good and report.status == 1 and problems == {state.line}
    else:
        good = good and report.status == 0 and not problems
    if state.absent is not None:
        good = good and state.absent not in report.text
    check(good, f"{state.name}: {state.line}: {state.verdict}" +
          (f" ({state.evidence})" if state.evidence else ""),
          f"status {report.status}, problems {sorted(problems)}, "
          f"'{state.line}': {verdict}: {evidence}\n{report.text}")
    return report


def run_states(wine, work):
    for state in states(wine, work):
        if "cannot write" in state.evidence and not immutable_works(work):
            print(f"NOTE {state.name}: skipped, this file system has no chattr +i")
            continue
        report = check_state(wine, work, state)
        if state.name.startswith("failure lines"):
            quoted = report.quoted.get("log file", [])
            check(any("Failed to setup app" in q for q in quoted) and
                  any("Could not read \\x1B[2J\ufffd it" in q for q in quoted),
                  "failure lines are matched in any case and quoted made safe", str(quoted))


def check_report_form(wine, work):
    """The report as a ticket needs it: the system named, the time with its UTC offset, a file
    in UTF-8 with a byte-order mark and CRLF per kind of run, and a version resource."""
    report = run_check(wine, work, "form")
    heading = report.text.splitlines()[1] if len(report.text.splitlines()) > 1 else ""
    check(re.search(r"\d\d:\d\d:\d\d [+-]\d\d:\d\d", heading) is not None and
          "(build " in heading and re.search(r"Windows 10\.0\.\d+", heading) is None,
          "the heading names the Windows product and build and the time's UTC offset", heading)
    saved = sorted(wine.prefix.glob("drive_c/users/*/AppData/Local/Brevant/Corvane/logs/"
                                    "portal-check.txt"))
    data = saved[0].read_bytes() if saved else b""
    check(data.startswith(b"\xef\xbb\xbf") and b"\r\n" in data and
          data.count(b"\n") == data.count(b"\r\n"),
          "the report file is UTF-8 with a byte-order mark and CRLF line ends", repr(data[:80]))
    check("Corvane machine check".encode("utf-16-le") in wine.path(CHECK).read_bytes(),
          "the check program carries its version information")
    wrong = subprocess.run(["wine", CHECK, "--gr\u00f6\u00dfe"], env=wine.env,
                           capture_output=True, timeout=120)
    check(wrong.returncode == 2 and "unknown argument: --gr\u00f6\u00dfe".encode() in wrong.stderr,
          "an unknown argument is echoed as it was given", repr(wrong.stderr[:120]))


def run_cases(wine, work, args, program, browser_env):
    # The icon is the last thing a start makes, and the check looks at one thing after another:
    # one that began while the program was starting can see the icon but not its hand-over
    # window or log. The report is taken once the icon has been seen.
    wait_for_check(wine, work, lambda r: r.verdict("tray icon") == "ok")
    healthy = run_check(wine, work, "healthy")
    print(healthy.text)
    check(healthy.status == 0, "a healthy installation: status 0", healthy.text)
    check(healthy.named("problem") == set(), "a healthy installation: no problem",
          str(sorted(healthy.named("problem"))))
    check(healthy.named("not checked") == NOT_CHECKED_UNDER_WINE,
          "a healthy installation: what Wine cannot answer is not checked, everything else ok",
          str(sorted(healthy.named("not checked"))))
    for name in healthy.named("not checked"):
        check(len(healthy.lines[name][1]) > 10, f"'{name}' says why it was not checked",
              healthy.lines[name][1])
    check(len(healthy.lines) == 18, "the report has one line a check", str(list(healthy.lines)))
    for line, evidence in (("program", PROGRAM + ", version 1.0.0"),
                           ("login entry", f'starts {PROGRAM} at logon'),
                           ("web view loader", INSTALL_DIR + r"\WebView2Loader.dll loads"),
                           ("browser", EDGE_AS_FOUND)):
        check(healthy.lines.get(line, ("", ""))[1].startswith(evidence) or
              evidence in healthy.lines.get(line, ("", ""))[1],
              f"'{line}' names {evidence}", str(healthy.lines.get(line)))
    tray = healthy.lines.get("tray icon", ("", ""))[1]
    check(re.match(r"window 0x[0-9A-F]+ \(CorvaneTrayWindow\), icon 1 is in the notification area",
                   tray) is not None, "'tray icon' names the program's tray window and icon", tray)
    saved = sorted(wine.prefix.glob("drive_c/users/*/AppData/Local/Brevant/Corvane/logs/"
                                    "portal-check.txt"))
    check(len(saved) == 1 and
          saved[0].read_text(encoding="utf-8-sig").replace("\r", "") in healthy.text,
          "the report is saved beside the log file", str(saved))

    # A technician's copy run from elsewhere finds the installed program through its entry.
    copy = wine.path(r"C:\tech\brevant-portal-check.exe")
    copy.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(wine.path(CHECK), copy)
    elsewhere = run_check(wine, work, "elsewhere", executable=r"C:\tech\brevant-portal-check.exe")
    check(elsewhere.status == 0 and
          elsewhere.lines.get("program", ("", ""))[1].startswith(PROGRAM),
          "a copy of the check run from elsewhere checks the installed program",
          f"status {elsewhere.status}\n{elsewhere.text}")

    check_interactive(wine, work, browser_env)
    check_covered_icon(wine, work, args)

    def restore_login_entry():
        # The program's own way of writing its login entry, exactly as at every start.
        check(wine.run([PROGRAM, "--login-entry"]) == 0, "the login entry is written again")

    wine.run(["reg", "delete", RUN_KEY, "/v", "Corvane", "/f"])
    check_fault(wine, work, "login entry missing", "login entry",
                run_check(wine, work, "no-login-entry"), "--login-entry (or Quit Corvane")
    restore_login_entry()

    wine.run(["reg", "add", APPROVED_KEY, "/v", "Corvane", "/t", "REG_BINARY",
              "/d", "030000000086cdb1058edd01", "/f"])
    check_fault(wine, work, "login entry switched off", "login entry switched on",
                run_check(wine, work, "switched-off"), "switched Corvane off in Task Manager")
    restore_login_entry()

    wine.run(["reg", "add", RUN_KEY, "/v", "Corvane", "/d", r"C:\Old\brevant-portal-tray.exe",
              "/f"])
    check_fault(wine, work, "login entry naming another program", "login entry",
                run_check(wine, work, "other-path"), r"C:\Old\brevant-portal-tray.exe names no "
                "program that exists")
    restore_login_entry()

    wine.run(["reg", "add", EDGE_POLICIES, "/v", "UserDataDir", "/d", r"C:\Profiles", "/f"])
    check_fault(wine, work, "a policy forcing the user data folder", "browser policies",
                run_check(wine, work, "policy"), r"UserDataDir = C:\Profiles")
    wine.run(["reg", "delete", EDGE_POLICIES, "/f"])

    wine.run(["reg", "add", EDGE_POLICIES + r"\URLBlocklist", "/v", "1", "/d", "*", "/f"])
    check_fault(wine, work, "a policy blocking every address", "browser policies",
                run_check(wine, work, "blocklist"), "URLBlocklist = *")
    wine.run(["reg", "delete", EDGE_POLICIES, "/f"])

    edge = wine.path(EDGE)
    edge.rename(edge.with_suffix(".away"))
    check_fault(wine, work, "no browser", "browser", run_check(wine, work, "no-browser"),
                "neither Edge nor Chrome")
    edge.with_suffix(".away").rename(edge)

    check(run_check(wine, work, "restored").status == 0, "restored: status 0 again")

    run_states(wine, work)
    check(run_check(wine, work, "restored-after-table").status == 0,
          "after the table: status 0 again")
    check_report_form(wine, work)

    # A signed program: Wine's WinVerifyTrust accepts even a throwaway certificate, so the check
    # must not take its word.
    installed = wine.path(PROGRAM)
    original = installed.read_bytes()
    sign_with_throwaway_certificate(work, installed)
    report = run_check(wine, work, "signed")
    signature = report.lines.get("signature", ("", ""))
    check(signature[0] == "not checked" and "signed, but Wine" in signature[1],
          "a signed program under Wine: the signature is not checked, with the reason",
          str(signature))
    check(report.status == 0, "a signed program under Wine: status 0", report.text)
    replace_file(installed, original)

    check(wine.run([unix_to_windows(Path(args.remover).resolve())]) == 0,
          "the icon is taken out of the notification area")
    check_fault(wine, work, "the icon absent", "tray icon", run_check(wine, work, "no-icon"),
                "does not hold the program's icon")

    wrong = run_check(wine, work, "wrong-argument", ["--no-such-switch"])
    check(wrong.status == 2 and not wrong.lines, "a wrong argument: status 2 and no checks",
          f"status {wrong.status}")

    program.kill()
    program.wait()
    report = wait_for_check(wine, work, lambda r: r.verdict("instance") == "problem", 30)
    check_fault(wine, work, "no instance running", "instance", report, "no instance runs")
    check(report.verdict("hand-over window") == "not checked" and
          report.verdict("tray icon") == "not checked",
          "no instance: its window and icon are not checked", report.text)


if __name__ == "__main__":
    sys.exit(main())
