#!/usr/bin/env python3
"""The Debian package: lintian finds no error; its control fields and file list are as deployed;
its dependencies cover every library its binaries need; unpacked into a scratch root, the program
starts from there on a private display and D-Bus session and registers its tray item.

Usage: deb_test.py --package DEB --work DIR --tray-check SCRIPT --watcher SCRIPT
                   --run-in-xvfb SCRIPT [--module FILE_NAME]...
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from package_checks import check, failures, output, passed  # noqa: E402

PACKAGE = "brevant-support-portal-tray"
def needed_libraries(binary):
    dynamic = output("readelf", "-d", str(binary)).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", dynamic)


def providing_package(soname):
    """The installed Debian package that holds the library the dynamic linker would load."""
    cache = output("ldconfig", "-p").stdout
    match = re.search(r"^\s+" + re.escape(soname) + r" \(libc6,x86-64.*?\) => (\S+)$", cache, re.M)
    if not match:
        return None
    path = os.path.realpath(match.group(1))
    for candidate in (match.group(1), path):
        owner = output("dpkg", "-S", candidate)
        if owner.returncode == 0:
            return owner.stdout.split(":")[0]
    return None


def main():
    parser = argparse.ArgumentParser()
    for name in ("package", "work", "tray-check", "watcher", "run-in-xvfb"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--module", action="append", default=[])
    args = parser.parse_args()
    deb = Path(args.package)
    work = Path(args.work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    if not deb.is_file():
        print(f"FAIL no package at {deb}: run `make package` first")
        return 1

    # lintian: no error (warnings and notes are printed, not failed on).
    lintian = output("lintian", "--fail-on", "error", "--display-info", str(deb))
    print(lintian.stdout.rstrip() or "     lintian: no tags")
    check(lintian.returncode == 0 and not re.search(r"^E: ", lintian.stdout, re.M),
          "lintian reports no error", lintian.stderr.strip())

    # Control fields.
    def field(name):
        return output("dpkg-deb", "-f", str(deb), name).stdout.strip()
    expected = {"Package": PACKAGE, "Version": "1.0.0", "Architecture": "amd64",
                "Maintainer": '"Brevant, LLC" <support@brevant.example>',
                "Homepage": "https://www.brevant.example"}
    for name, value in expected.items():
        check(field(name) == value, f"control: {name} is {value}", field(name))
    depends = field("Depends")
    check(bool(depends), "control: Depends is filled in", depends)

    # The file list.
    listing = output("dpkg-deb", "-c", str(deb)).stdout
    files = sorted(line.split()[-1].lstrip(".") for line in listing.splitlines()
                   if not line.startswith("d"))
    wanted = sorted(["/usr/bin/brevant-portal-tray",
                     "/usr/share/applications/brevant-portal-tray.desktop",
                     "/usr/share/icons/hicolor/32x32/apps/brevant-portal-tray.png",
                     "/usr/share/icons/hicolor/128x128/apps/brevant-portal-tray.png",
                     "/usr/share/icons/hicolor/256x256/apps/brevant-portal-tray.png",
                     "/usr/share/man/man1/brevant-portal-tray.1.gz",
                     f"/usr/share/doc/{PACKAGE}/copyright",
                     f"/usr/share/doc/{PACKAGE}/changelog.gz"] +
                    [f"/usr/lib/brevant-portal-tray/{m}" for m in args.module])
    check(files == wanted, "the package holds exactly the program, its modules, desktop entry, "
          "icons, manual page and documents",
          f"extra: {sorted(set(files) - set(wanted))} missing: {sorted(set(wanted) - set(files))}")
    check(re.search(r"^-rwxr-xr-x root/root .* \./usr/bin/brevant-portal-tray$", listing, re.M)
          is not None, "the program is executable and owned by root")

    # Unpacked into a scratch root.
    root = work / "root"
    subprocess.run(["dpkg-deb", "-x", str(deb), str(root)], check=True)
    program = root / "usr/bin/brevant-portal-tray"
    desktop = (root / "usr/share/applications/brevant-portal-tray.desktop").read_text()
    check("Exec=brevant-portal-tray\n" in desktop and "Icon=brevant-portal-tray\n" in desktop,
          "the desktop entry starts the program and names its icon", desktop)

    # Dependencies computed from the binaries: every library a binary needs comes from a package
    # named in Depends.
    binaries = [program] + [root / "usr/lib/brevant-portal-tray" / m for m in args.module]
    depends_names = {re.split(r"[ (]", d.strip())[0] for d in re.split(r"[,|]", depends)}
    for binary in binaries:
        sonames = needed_libraries(binary)
        check("libc.so.6" in sonames, f"readelf lists the libraries {binary.name} needs",
              str(sonames))
        for soname in sonames:
            package = providing_package(soname)
            check(package is not None and package.split(":")[0] in depends_names,
                  f"Depends covers {soname} of {binary.name}", f"from package {package}")

    # The program from the scratch root, with a home of its own (its login entry goes there).
    home = work / "home"
    home.mkdir()
    env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
               XDG_DATA_HOME=str(home / ".local/share"), XDG_CACHE_HOME=str(home / ".cache"))
    # With a card module, the card must open with the packaged one.
    card = [str(root / "usr/lib/brevant-portal-tray" / m) for m in args.module
            if "card" in m][:1]
    tray = subprocess.run(["bash", args.run_in_xvfb, "/usr/bin/python3", args.tray_check,
                           args.watcher, str(program)] + card,
                          env=env, capture_output=True, text=True, timeout=90)
    print(tray.stdout.rstrip())
    check(tray.returncode == 0, "the unpacked program starts and registers its tray item" +
          (", and its card opens with the packaged module" if card else ""),
          tray.stderr.strip()[-2000:])
    autostart = [f.read_text() for f in (home / ".config/autostart").glob("*.desktop")]
    check(any(f'Exec="{program}"' in entry for entry in autostart),
          "its login entry starts the program from where it was unpacked", str(autostart))

    print(f"\nchecks: {passed[0]} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
