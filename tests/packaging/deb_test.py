#!/usr/bin/env python3
"""The Debian package: lintian finds no error; its control fields and file list are as deployed;
its dependencies cover every library its binaries need; its maintainer scripts put the card's
AppArmor profile in place only where AppArmor understands it; unpacked into a scratch root, the
program starts from there on a private display and D-Bus session and registers its tray item.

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
PROFILE = "brevant-portal-tray-card"
SHIPPED_PROFILE = f"/usr/share/brevant-portal-tray/apparmor/{PROFILE}"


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


def parses(parser, base, profile):
    return output(parser, "--base", str(base), "--skip-kernel-load", "--skip-cache", "--quiet",
                  str(profile))


def check_apparmor_scripts(deb, work, root):
    """The maintainer scripts against scratch copies of /etc/apparmor.d, never the real one."""
    parser = shutil.which("apparmor_parser")
    if not check(parser is not None, "Debian's AppArmor parser is there (package apparmor)"):
        return
    control = work / "control"
    subprocess.run(["dpkg-deb", "-e", str(deb), str(control)], check=True)
    for script in ("postinst", "postrm"):
        check(os.access(control / script, os.X_OK), f"the package has an executable {script}")
    shipped = root / SHIPPED_PROFILE.lstrip("/")

    # As on Debian 12: AppArmor 3, its own profiles. Installing into that root (dpkg's --root)
    # puts nothing there; every profile stays loadable; removal and purge are clean.
    debian = work / "debian12"
    profiles = debian / "etc/apparmor.d"
    shutil.copytree("/etc/apparmor.d", profiles, symlinks=True)
    subprocess.run(["dpkg-deb", "-x", str(deb), str(debian)], check=True)
    env = dict(os.environ, DPKG_ROOT=str(debian))
    for args in (["postinst", "configure"], ["postrm", "remove"], ["postrm", "purge"]):
        run = output("sh", str(control / args[0]), *args[1:], env=env)
        check(run.returncode == 0 and not run.stderr, f"AppArmor 3: {' '.join(args)} is clean",
              run.stderr)
        if args[0] == "postinst":
            check(not (profiles / PROFILE).exists(), "AppArmor 3: no profile it cannot read")
            unreadable = [p.name for p in sorted(profiles.iterdir())
                          if p.is_file() and parses(parser, profiles, p).returncode != 0]
            check(not unreadable, "AppArmor 3: every profile there still loads", str(unreadable))
    # The profile but for the two AppArmor 4 rules is one AppArmor 3 reads: the rest is sound.
    older = work / "profile-without-userns"
    older.write_text("".join(line for line in shipped.read_text().splitlines(True)
                             if line.strip() not in ("abi <abi/4.0>,", "userns,")))
    result = parses(parser, profiles, older)
    check(result.returncode == 0, "the profile's other rules parse", result.stderr)

    # With AppArmor 4 (its ABI file, a parser that takes the user-namespace rule, AppArmor on):
    # in a private mount namespace over a scratch /etc/apparmor.d, with a recording parser.
    namespace = ["unshare", "--mount", "--propagation", "private"]
    if subprocess.run(namespace + ["true"], stderr=subprocess.DEVNULL).returncode != 0:
        print("skip AppArmor 4: no private mount namespace can be made here")
        return
    newer = work / "apparmor4"
    profiles = newer / "apparmor.d"
    shutil.copytree("/etc/apparmor.d", profiles, symlinks=True)
    shutil.copy(profiles / "abi/3.0", profiles / "abi/4.0")
    tools = newer / "bin"
    tools.mkdir()
    calls = newer / "calls.txt"
    for tool in ("apparmor_parser", "aa-enabled"):
        (tools / tool).write_text(f'#!/bin/sh\necho "{tool} $*" >> "{calls}"\nexit 0\n')
        (tools / tool).chmod(0o755)
    share = root / "usr/share/brevant-portal-tray"
    env = dict(os.environ, PATH=f"{tools}:{os.environ['PATH']}")
    env.pop("DPKG_ROOT", None)
    for args in (["postinst", "configure"], ["postrm", "purge"]):
        setup = (f"mount --bind '{profiles}' /etc/apparmor.d && "
                 f"mount -t tmpfs tmpfs /usr/share && mkdir /usr/share/brevant-portal-tray && "
                 f"mount --bind '{share}' /usr/share/brevant-portal-tray && "
                 f"exec sh '{control / args[0]}' {args[1]}")
        run = output(*namespace, "sh", "-c", setup, env=env)
        check(run.returncode == 0 and not run.stderr, f"AppArmor 4: {' '.join(args)} is clean",
              run.stderr)
        log = calls.read_text() if calls.exists() else ""
        if args[0] == "postinst":
            check((profiles / PROFILE).read_text() == shipped.read_text(),
                  "AppArmor 4: the profile is put in place")
            check(f"apparmor_parser --replace --write-cache /etc/apparmor.d/{PROFILE}" in log,
                  "AppArmor 4: the profile is loaded", log)
        else:
            check(not (profiles / PROFILE).exists(), "AppArmor 4: purge takes the profile away")
            check(f"apparmor_parser --remove /etc/apparmor.d/{PROFILE}" in log,
                  "AppArmor 4: purge unloads the profile", log)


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
                     f"/usr/share/doc/{PACKAGE}/changelog.gz",
                     SHIPPED_PROFILE] +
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

    check_apparmor_scripts(deb, work, root)

    # The program from the scratch root, with a home of its own (its login entry goes there).
    home = work / "home"
    home.mkdir()
    env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
               XDG_DATA_HOME=str(home / ".local/share"), XDG_CACHE_HOME=str(home / ".cache"))
    # With a card program, the card must open with the packaged one.
    card = [str(root / "usr/lib/brevant-portal-tray" / m) for m in args.module
            if "card" in m][:1]
    tray = subprocess.run(["bash", args.run_in_xvfb, "/usr/bin/python3", args.tray_check,
                           args.watcher, str(program)] + card,
                          env=env, capture_output=True, text=True, timeout=90)
    print(tray.stdout.rstrip())
    check(tray.returncode == 0, "the unpacked program starts and registers its tray item" +
          (", and its card opens with the packaged card program" if card else ""),
          tray.stderr.strip()[-2000:])
    autostart = [f.read_text() for f in (home / ".config/autostart").glob("*.desktop")]
    check(any(f'Exec="{program}"' in entry for entry in autostart),
          "its login entry starts the program from where it was unpacked", str(autostart))

    print(f"\nchecks: {passed[0]} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
