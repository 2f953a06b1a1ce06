#!/usr/bin/env python3
"""The technician's check (brevant-portal-check.exe) under Wine, installed from a package with the
program in a prefix of its own, with the program running and the fake browser where Edge belongs.

A healthy installation must end with status 0, with "not checked" and its reason on every line that
Wine cannot answer and "ok" on every other; then each prepared fault of the machine (login entry
missing, switched off, naming another program; no browser; a policy forcing the browser's user data
folder; the icon taken away; no instance running) must turn exactly its own line into a problem and
the status into 1. The report file beside the log must hold what standard output showed.

Usage: portal_check_test.py --program EXE --check EXE --loader DLL --browser EXE --remover EXE
                            --make-msi SCRIPT --wxs WXS --icon ICO --template PREFIX --work DIR
"""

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


class Report:
    def __init__(self, status, text):
        self.status = status
        self.text = text
        self.lines = {}
        for line in text.splitlines():
            match = LINE.match(line)
            if match:
                self.lines[match["name"]] = (match["verdict"], match["evidence"] or "")

    def verdict(self, name):
        return self.lines.get(name, ("missing", ""))[0]

    def named(self, verdict):
        return {name for name, (v, _) in self.lines.items() if v == verdict}


def run_check(wine, work, name, extra=(), executable=CHECK):
    out = work / f"report-{name}.txt"
    for attempt in (1, 2):
        with open(out, "w") as stdout:
            status = subprocess.run(["wine", executable, *extra], env=wine.env, stdout=stdout,
                                    stderr=wine.log, timeout=240).returncode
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
    prepared = prepare_run(("program", "check", "loader", "browser", "remover", "make-msi", "wxs",
                            "icon", "template", "work"))
    if prepared is None:
        return 1
    args, work = prepared
    package = build_package(args, work)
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
        run_cases(wine, work, args, program)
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
    file.write_bytes(signed.read_bytes())


def browser_starts(work):
    return len(list((work / "browser-records").glob("record-*.json")))


def window_count(report, name):
    match = re.match(r"(\d+) portal windows? appeared", report.lines.get(name, ("", ""))[1])
    return int(match.group(1)) if match else None


def check_interactive(wine, work):
    """The technician's watched run against Wine's tray: the counts must be what happened (how
    many browsers the clicks started), whatever the program should have done."""
    starts = browser_starts(work)
    report = run_check(wine, work, "interactive", ["--interactive"])
    print(report.text)
    started = browser_starts(work) - starts
    check(report.verdict("one click") == "ok", "interactive: one click opens one portal window "
          "of 600x800 logical pixels", str(report.lines.get("one click")))
    counted = (window_count(report, "one click") or 0) + (window_count(report, "double click") or 0)
    check(window_count(report, "one click") == 1 and counted == started,
          "interactive: the windows counted are the browsers the clicks started",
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
    after = run_check(wine, work, "after-interactive")
    check(after.status == 0, "after the interactive run the machine is as before (status 0)",
          after.text)


def run_cases(wine, work, args, program):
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
                           ("login entry", f'starts "{PROGRAM}" '),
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
    check(len(saved) == 1 and saved[0].read_text().replace("\r", "") in healthy.text,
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

    check_interactive(wine, work)

    def restore_login_entry():
        # The program's own way of writing its login entry, exactly as at every start.
        check(wine.run([PROGRAM, "--login-entry"]) == 0, "the login entry is written again")

    wine.run(["reg", "delete", RUN_KEY, "/v", "Corvane", "/f"])
    check_fault(wine, work, "login entry missing", "login entry",
                run_check(wine, work, "no-login-entry"), "no \"Corvane\" Run entry")
    restore_login_entry()

    wine.run(["reg", "add", APPROVED_KEY, "/v", "Corvane", "/t", "REG_BINARY",
              "/d", "030000000086cdb1058edd01", "/f"])
    check_fault(wine, work, "login entry switched off", "login entry switched on",
                run_check(wine, work, "switched-off"), "switched Corvane off in Task Manager")
    restore_login_entry()

    wine.run(["reg", "add", RUN_KEY, "/v", "Corvane", "/d", r"C:\Old\brevant-portal-tray.exe",
              "/f"])
    check_fault(wine, work, "login entry naming another program", "login entry",
                run_check(wine, work, "other-path"), r"starts C:\Old\brevant-portal-tray.exe")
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
    installed.write_bytes(original)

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
