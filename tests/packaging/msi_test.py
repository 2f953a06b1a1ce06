#!/usr/bin/env python3
"""The Windows Installer package under Wine, in a prefix of its own made for this run.

Installs the package that `make package` built, looks at what it put where, starts the installed
program, upgrades in place to two higher versions built here (the first also ships a stand-in
WebView2Loader.dll, the second drops it again), is refused an older package, and removes the
product, after which nothing of it may be left.

Usage: msi_test.py --package MSI --program EXE --staged-program EXE --checks EXE
                   --make-msi SCRIPT --wxs WXS --icon ICO --template PREFIX --work DIR
"""

import re
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from package_checks import (WinePrefix, check, failures, passed, prepare_run,  # noqa: E402
                            unix_to_windows)

UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
PRODUCTS_KEY = r"HKLM\Software\Classes\Installer\Products"
SETUP_KEY = r"HKLM\Software\Microsoft\Active Setup\Installed Components"
USER_SETUP_KEY = r"HKCU\Software\Microsoft\Active Setup\Installed Components"
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
APPROVED_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
INSTALL_DIR = r"C:\Program Files\Brevant\Corvane"
PROGRAM = INSTALL_DIR + r"\brevant-portal-tray.exe"
WEBSITE = "https://www.brevant.example"
MSI_FAILURE = 1603 & 0xFF  # Wine hands Windows exit codes to Unix cut to their low byte

def build_package(args, version, output, loader=None):
    command = ["cmake", f"-DPROGRAM={args.program}", f"-DICON={args.icon}", f"-DWXS={args.wxs}",
               f"-DVERSION={version}", f"-DOUTPUT={output}", f"-DWORK_DIR={output}.work"]
    if loader:
        command += [f"-DWEBVIEW2_LOADER={loader[0]}", f"-DWEBVIEW2_LOADER_LICENSE={loader[1]}"]
    subprocess.run(command + ["-P", args.make_msi], check=True, stdout=subprocess.DEVNULL)
    return output


def setup_version(package):
    """The per-user setup entry's version in the package's Registry table, as its four numbers."""
    table = subprocess.run(["msiinfo", "export", str(package), "Registry"], capture_output=True,
                           text=True).stdout
    for row in table.splitlines():
        fields = row.split("\t")
        if len(fields) >= 5 and "Active Setup" in fields[2] and fields[3] == "Version":
            parts = fields[4].split(",")
            if len(parts) == 4 and all(p.isdigit() and int(p) < 65536 for p in parts):
                return tuple(int(p) for p in parts)
            return fields[4]
    return None


def product_entries(wine):
    """Apps & features entries of this product (by name), keyed by their registry key."""
    return {key: values for key, values in wine.reg_query(UNINSTALL_KEY).items()
            if values.get("DisplayName", ("", ""))[1] == "Corvane"}


def login_entry(wine):
    run = wine.reg_query(RUN_KEY).get("HKEY_CURRENT_USER" + RUN_KEY[4:], {}).get("Corvane")
    approved = wine.reg_query(APPROVED_KEY).get("HKEY_CURRENT_USER" + APPROVED_KEY[4:], {})
    return run, approved.get("Corvane")


def run_values(wine, key):
    """Every value under a Run key, as {name: (type, data)}."""
    return wine.reg_query(key).get("HKEY_LOCAL_MACHINE" + key[4:] if key.startswith("HKLM")
                                   else "HKEY_CURRENT_USER" + key[4:], {})


def product_setup_entries(wine):
    """The per-user setup entries (Active Setup) of this product, keyed by their registry key."""
    return {key: values for key, values in wine.reg_query(SETUP_KEY).items()
            if values.get("(Default)", ("", ""))[1] == "Corvane"}


def log_on(wine, entries):
    """What the system does for each per-user setup entry at a user's logon, before it starts the
    Run entries: the entry's command runs when the user's hive has not seen its version yet, and
    the version is recorded there. Gives how many commands ran."""
    ran = 0
    for key, values in entries.items():
        if values.get("IsInstalled", ("", "0x0"))[1] != "0x1":
            continue
        version = values.get("Version", ("", ""))[1]
        user_key = USER_SETUP_KEY + "\\" + key.rsplit("\\", 1)[1]
        seen = wine.reg_query(user_key).get("HKEY_CURRENT_USER" + user_key[4:], {})
        if seen.get("Version", ("", ""))[1] == version:
            continue
        command = re.fullmatch(r'"([^"]+)"\s*(.*)', values.get("StubPath", ("", ""))[1])
        if not check(command is not None, "the per-user setup command names a program",
                     str(values)):
            continue
        status = wine.run([command.group(1)] + command.group(2).split())
        check(status == 0, "the per-user setup command exits 0", f"status {status}")
        wine.run(["reg", "add", user_key, "/v", "Version", "/t", "REG_SZ", "/d", version, "/f"])
        ran += 1
    return ran


def check_new_users_logon(wine, package):
    """A user who logs on for the first time after the installation, with a hive of their own:
    the installing user's values and setup record are taken away first."""
    entries = product_setup_entries(wine)
    check(len(entries) == 1, "one per-user setup entry for every user", str(list(entries)))
    expected = ",".join(str(part) for part in setup_version(package))
    for values in entries.values():
        check(values.get("Version", ("", ""))[1] == expected,
              f"the per-user setup entry has the package's version {expected}", str(values))
    for key in (RUN_KEY, APPROVED_KEY):
        wine.run(["reg", "delete", key, "/v", "Corvane", "/f"])
    for key in entries:
        wine.run(["reg", "delete", USER_SETUP_KEY + "\\" + key.rsplit("\\", 1)[1], "/f"])
    check(login_entry(wine) == (None, None), "a new user starts without a login entry")

    for logon in ("first", "second"):
        ran = log_on(wine, entries)
        check(ran == (1 if logon == "first" else 0),
              f"{logon} logon: the per-user setup ran {'once' if logon == 'first' else 'not'}",
              f"ran {ran} times")
        run, approved = login_entry(wine)
        check(run == ("REG_SZ", f'"{PROGRAM}" '),
              f"{logon} logon: the user has the login entry the program writes", str(run))
        check(approved == ("REG_BINARY", "020000000000000000000000"),
              f"{logon} logon: the login entry is marked approved", str(approved))
        starts = [name for key in (RUN_KEY, RUN_KEY.replace("HKCU", "HKLM"))
                  for name, (_, data) in run_values(wine, key).items()
                  if "brevant-portal-tray.exe" in data.lower()]
        check(starts == ["Corvane"], f"{logon} logon: exactly one entry starts the program",
              str(starts))


def installed_files(wine):
    folder = wine.path(INSTALL_DIR)
    if not folder.is_dir():
        return None
    return sorted(p.name for p in folder.iterdir())


def program_menu_folder(log_file):
    """Where this Windows Installer put the Start-menu shortcut (Wine resolves ProgramMenuFolder
    to the installing user's Programs folder even for a per-machine package)."""
    text = Path(log_file).read_text(errors="replace")
    match = re.search(r"Property\(S\): ProgramMenuFolder = (.*?)\\?\r?$", text, re.M)
    return match.group(1) if match else None


def check_one_entry(wine, version, step):
    entries = product_entries(wine)
    check(len(entries) == 1, f"{step}: exactly one Apps & features entry",
          f"entries: {list(entries)}")
    if len(entries) != 1:
        return None
    (key, values), = entries.items()
    check(values.get("DisplayVersion", ("", ""))[1] == version,
          f"{step}: entry shows version {version}", str(values.get("DisplayVersion")))
    return key, values


def check_icon(wine, product_key, icon):
    """Apps & features takes the product's icon from the installer's product record."""
    code = product_key.rsplit("\\", 1)[1].strip("{}")
    parts = code.split("-")
    packed = (parts[0][::-1] + parts[1][::-1] + parts[2][::-1] +
              "".join(parts[3][i:i + 2][::-1] for i in range(0, 4, 2)) +
              "".join(parts[4][i:i + 2][::-1] for i in range(0, 12, 2)))
    record = wine.reg_query(PRODUCTS_KEY).get(f"HKEY_LOCAL_MACHINE{PRODUCTS_KEY[4:]}\\{packed}", {})
    icon_path = record.get("ProductIcon", ("", ""))[1]
    check(bool(icon_path), "the product record names an icon", str(record))
    if icon_path:
        file = wine.path(icon_path)
        check(file.is_file() and file.read_bytes() == Path(icon).read_bytes(),
              "the product icon is the program's icon.ico", str(file))
    return packed


def main():
    prepared = prepare_run(("package", "program", "staged-program", "checks", "make-msi", "wxs",
                            "icon", "template", "work"))
    if prepared is None:
        return 1
    args, work = prepared
    if not Path(args.package).is_file():
        print(f"FAIL no package at {args.package}: run `make package` first")
        return 1

    # Higher versions to upgrade to: the first also carries the web view's loader and its notice.
    loader = work / "loader"
    loader.mkdir()
    (loader / "WebView2Loader.dll").write_bytes(b"MZ stand-in for the web view loader\n")
    (loader / "LICENSE.txt").write_text("Licence notice of the web view loader (stand-in)\n")
    newer = build_package(args, "1.0.1", work / "newer-1.0.1.msi",
                          (loader / "WebView2Loader.dll", loader / "LICENSE.txt"))
    newest = build_package(args, "1.0.2", work / "newest-1.0.2.msi")

    wine = WinePrefix(Path(args.template), work)
    try:
        run_scenario(wine, args, work, newer, newest)
    finally:
        wine.close()
    print(f"\nchecks: {passed[0]} passed, {len(failures)} failed")
    return 1 if failures else 0


def run_scenario(wine, args, work, newer, newest):
    package = unix_to_windows(Path(args.package).resolve())
    checks = unix_to_windows(Path(args.checks).resolve())

    # The package itself: 64-bit and per-machine.
    summary = subprocess.run(["msiinfo", "suminfo", args.package], capture_output=True,
                             text=True).stdout
    check("Template: x64;1033" in summary, "the package is for 64-bit Windows", summary)
    properties = subprocess.run(["msiinfo", "export", args.package, "Property"],
                                capture_output=True, text=True).stdout
    check("ALLUSERS\t1\n" in properties, "the package installs per machine", properties)
    check("MSIRESTARTMANAGERCONTROL\t0\n" in properties,
          "the installer may use the Restart Manager", properties)
    # Every build has a higher per-user setup version, a rebuild of the same version included.
    rebuilt = build_package(args, "1.0.0", work / "rebuilt-1.0.0.msi")
    versions = [setup_version(p) for p in (args.package, newer, newest, rebuilt)]
    check(all(isinstance(v, tuple) for v in versions),
          "each per-user setup version has four numbers below 65536", str(versions))
    if all(isinstance(v, tuple) for v in versions):
        check(versions[1] < versions[2] < versions[3] and versions[0] != versions[3],
              "each build's per-user setup version is higher than the one before", str(versions))

    # Install.
    status = wine.msiexec("/i", package, "/qn", "/l*v", unix_to_windows(work / "install.log"))
    check(status == 0, "msiexec /i /qn exits 0", f"status {status}")
    # A package built without the web view loader says so in a note where the loader would be.
    check(installed_files(wine) == ["WebView2Loader.not-included.txt", "brevant-portal-check.exe",
                                    "brevant-portal-tray.exe"],
          "the program and its check are in Program Files\\Brevant\\Corvane",
          str(installed_files(wine)))
    installed = wine.path(PROGRAM)
    # The program as the package build staged it (signed there when signing is set up).
    check(installed.is_file() and installed.read_bytes() == Path(args.staged_program).read_bytes(),
          "the installed program is the packaged program")
    menu = program_menu_folder(work / "install.log")
    shortcut = wine.path(menu + r"\Corvane.lnk") if menu else None
    check(shortcut is not None and shortcut.is_file(), "the Start-menu shortcut is there",
          str(shortcut))
    if shortcut is not None and shortcut.is_file():
        link = shortcut.read_bytes()
        check(PROGRAM.encode() in link or PROGRAM.encode("utf-16-le") in link,
              "the shortcut starts the installed program")
    found = check_one_entry(wine, "1.0.0", "install")
    if found:
        key, values = found
        expected = {"Publisher": "Brevant, LLC", "DisplayName": "Corvane", "HelpLink": WEBSITE,
                    "URLInfoAbout": WEBSITE, "InstallLocation": INSTALL_DIR + "\\",
                    "NoModify": "0x1", "NoRepair": "0x1"}
        for name, value in expected.items():
            check(values.get(name, ("", ""))[1] == value, f"entry: {name} is {value}",
                  str(values.get(name)))
        check_icon(wine, key, args.icon)
    run, approved = login_entry(wine)
    check(run == ("REG_SZ", f'"{PROGRAM}" '), "the installer wrote the user's login entry", str(run))
    check(approved is not None and approved[0] == "REG_BINARY" and approved[1].startswith("02"),
          "the login entry is marked approved", str(approved))
    check_new_users_logon(wine, args.package)

    # The installed program, started from where the package put it.
    status = wine.run([checks, "--gtest_filter=InstalledProgram.*"],
                      env={"CORVANE_INSTALLED_PROGRAM": PROGRAM})
    check(status == 0, "the installed program starts, shows its icon and writes its login entry",
          f"see {work / 'wine.log'}")

    # Upgrade in place, first to a package that adds the web view's loader, then to one without.
    # The first runs silently while the program runs, as a management tool rolls it out.
    status = wine.run([checks, "--gtest_filter=UpgradeWhileRunning.*"],
                      env={"CORVANE_INSTALLED_PROGRAM": PROGRAM,
                           "CORVANE_NEWER_PACKAGE": unix_to_windows(newer)})
    check(status == 0, "upgrade to 1.0.1 with the program running exits 0; the program ends and "
          "comes back as the Restart Manager asks", f"see {work / 'wine.log'}")
    check_one_entry(wine, "1.0.1", "upgrade to 1.0.1")
    check(installed_files(wine) ==
          ["WebView2Loader.LICENSE.txt", "WebView2Loader.dll", "brevant-portal-tray.exe"],
          "1.0.1 put the loader and its licence notice beside the program",
          str(installed_files(wine)))
    status = wine.msiexec("/i", unix_to_windows(newest), "/qn")
    check(status == 0, "upgrade to 1.0.2 exits 0", f"status {status}")
    check_one_entry(wine, "1.0.2", "upgrade to 1.0.2")
    check(installed_files(wine) == ["WebView2Loader.not-included.txt", "brevant-portal-tray.exe"],
          "1.0.2 left no file of 1.0.1 behind (and notes the loader it lacks)",
          str(installed_files(wine)))
    check(shortcut is not None and shortcut.is_file(), "the shortcut is there after upgrading")
    run, _ = login_entry(wine)
    check(run == ("REG_SZ", f'"{PROGRAM}" '), "the login entry is there after upgrading", str(run))
    # A newer version has each user's logon write the entry once more (its path may have moved).
    check(log_on(wine, product_setup_entries(wine)) == 1,
          "after upgrading, the next logon runs the per-user setup once")

    # An older package over a newer one: refused silently with a failure status, and with a
    # message when it has a user interface.
    status = wine.msiexec("/i", package, "/qn")
    check(status == MSI_FAILURE, "1.0.0 over 1.0.2 is refused (1603)", f"status {status}")
    check_one_entry(wine, "1.0.2", "after the refusal")
    status = wine.run([checks, "--gtest_filter=OlderPackage.*"],
                      env={"CORVANE_OLDER_PACKAGE": package})
    check(status == 0, "the refusal tells the user that a newer version is installed",
          f"see {work / 'wine.log'}")

    # Removal, after the program has written its own login entry once more.
    status = wine.run([checks, "--gtest_filter=InstalledProgram.*"],
                      env={"CORVANE_INSTALLED_PROGRAM": PROGRAM})
    check(status == 0, "the upgraded program starts and writes its login entry")
    status = wine.msiexec("/x", unix_to_windows(newest), "/qn")
    check(status == 0, "msiexec /x /qn exits 0", f"status {status}")
    check(not wine.path(INSTALL_DIR).exists(), "no program folder is left")
    check(not wine.path(r"C:\Program Files\Brevant").exists(), "no Brevant folder is left")
    check(shortcut is None or not shortcut.exists(), "no shortcut is left")
    check(not product_entries(wine), "no Apps & features entry is left")
    products = [k for k, v in wine.reg_query(PRODUCTS_KEY).items()
                if v.get("ProductName", ("", ""))[1] == "Corvane"]
    check(not products, "no product record is left", str(products))
    check(not product_setup_entries(wine), "no per-user setup entry is left")
    run, approved = login_entry(wine)
    check(run is None and approved is None, "no login entry is left", f"{run} {approved}")


if __name__ == "__main__":
    sys.exit(main())
