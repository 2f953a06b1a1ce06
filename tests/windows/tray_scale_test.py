#!/usr/bin/env python3
"""The tray icon's image at the display scales Windows laptops use, read from the system as the
program reads it. The scale (LogPixels) is a setting of the whole prefix that every process reads
at its start, so this runs in a prefix of its own, copied from the session's template: the shared
session keeps 96 DPI for every other test.

Usage: tray_scale_test.py --checks tray_icon_tests.exe --template PREFIX --work DIR
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from package_checks import WinePrefix, prepare_run, unix_to_windows  # noqa: E402

SCALES = (96, 120, 144, 192)
failures = []


def check(condition, what, detail=""):
    print(f"ok   {what}" if condition else f"FAIL {what}\n     {detail}")
    if not condition:
        failures.append(what)


def main():
    prepared = prepare_run(("checks", "template", "work"))
    if prepared is None:
        return 1
    args, work = prepared

    checks = unix_to_windows(Path(args.checks).resolve())
    wine = WinePrefix(Path(args.template), work)
    try:
        for dpi in SCALES:
            wine.run(["reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                      "/t", "REG_DWORD", "/d", str(dpi), "/f"])
            status = wine.run([checks, "--gtest_filter=TrayIcon.TheImageMatchesTheSystemScale"],
                              env={"CORVANE_EXPECTED_DPI": str(dpi)})
            check(status == 0, f"at {dpi} DPI the notification area gets the image of its size",
                  f"see {work / 'wine.log'}")
    finally:
        wine.close()
    print(f"\nchecks: {len(SCALES) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
