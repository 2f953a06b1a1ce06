"""check_resources.py PROGRAM ICON TABLE: the program file's form and resources as another tool
reads them.

Checks the icon group against the icon file image by image, the manifest, the version information,
and that the compiled-in 16 x 16 default icon (TABLE, the generated source) holds the pixels of the
program's 16 x 16 icon. Prints each failed check and exits 1 if there is one.
"""
import re
import struct
import sys
import xml.etree.ElementTree as ElementTree
import zlib

import pefile

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def resources(pe):
    """{(type, id): [(language, bytes)]}"""
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in kind.directory.entries:
            for language in name.directory.entries:
                entry = language.data.struct
                data = pe.get_data(entry.OffsetToData, entry.Size)
                found.setdefault((kind.id, name.id), []).append((language.id, data))
    return found


def icon_file_images(path):
    data = open(path, "rb").read()
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    assert reserved == 0 and kind == 1, "not an icon file"
    images = []
    for i in range(count):
        width, height, colors, _, planes, bits, size, offset = struct.unpack_from(
            "<BBBBHHII", data, 6 + 16 * i)
        images.append(((width, height, colors, planes, bits, size), data[offset:offset + size]))
    return images


def decode_rgba_png(data):
    """Pixels of an 8-bit RGBA, non-interlaced PNG, rows top to bottom."""
    assert data.startswith(b"\x89PNG\r\n\x1a\n"), "not a PNG"
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert (depth, colour, interlace) == (8, 6, 0), f"PNG form {header} not handled"
    raw, stride, rows = zlib.decompress(idat), width * 4, []
    previous = bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - 4] if x >= 4 else 0
            up, corner = previous[x], previous[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, b"".join(rows)


def table_pixels(path):
    text = open(path, encoding="utf-8").read()
    body = text[text.index("{16, 16, {") + len("{16, 16, {"):text.index("}}")]
    return bytes(int(number) for number in re.findall(r"\d+", body))


def main(program, icon, table):
    pe = pefile.PE(program)
    found = resources(pe)
    for key, entries in found.items():
        for language, _ in entries:
            check(language == 1033, f"resource {key} has language {language}, not 1033")
    check(pe.FILE_HEADER.Machine == 0x8664, "not a 64-bit program")
    check(pe.OPTIONAL_HEADER.Subsystem == 2, "not a graphical-subsystem program")
    # Start-up makes its context on the main thread and relies on this much stack there.
    check(pe.OPTIONAL_HEADER.SizeOfStackReserve >= 8 * 1024 * 1024,
          f"main thread stack {pe.OPTIONAL_HEADER.SizeOfStackReserve} bytes, under 8 MiB")

    # Icon group 32512: the icon file's six images, in order, as icons 1 to 6, byte for byte.
    expected = icon_file_images(icon)
    check([size for (size, _) in [(e[0][0], 0) for e in expected]] == [16, 32, 48, 64, 128, 0],
          "the icon file does not hold 16, 32, 48, 64, 128 and 256 pixel images in that order")
    group = found.get((RT_GROUP_ICON, 32512))
    check(group is not None and len(group) == 1, "no single icon group 32512")
    check(set(k for (t, k) in found if t == RT_GROUP_ICON) == {32512}, "other icon groups exist")
    if group:
        data = group[0][1]
        _, kind, count = struct.unpack_from("<HHH", data, 0)
        check(kind == 1 and count == len(expected), f"icon group holds {count} images")
        for i in range(min(count, len(expected))):
            width, height, colors, _, planes, bits, size, icon_id = struct.unpack_from(
                "<BBBBHHIH", data, 6 + 14 * i)
            header, image = expected[i]
            check((width, height, colors, planes, bits, size) == header,
                  f"group entry {i + 1} is {(width, height, colors, planes, bits, size)}, not {header}")
            check(icon_id == i + 1, f"group entry {i + 1} names icon {icon_id}")
            stored = found.get((RT_ICON, icon_id), [(0, b"")])[0][1]
            check(stored == image, f"icon {icon_id} differs from image {i + 1} of the icon file")
            check(image.startswith(b"\x89PNG\r\n\x1a\n") and b"iCCP" in image,
                  f"image {i + 1} is not a PNG with an ICC profile")
            check(bits == 32, f"image {i + 1} has {bits} bits per pixel")

    # The tray's compiled-in image is the program icon's first (16 x 16) image, pixel for pixel.
    first = found.get((RT_ICON, 1), [(0, b"")])[0][1]
    width, height, pixels = decode_rgba_png(first)
    check((width, height) == (16, 16), f"icon 1 is {width} x {height}")
    compiled = table_pixels(table)
    check(len(compiled) == 1024, f"the default icon table holds {len(compiled)} bytes")
    check(compiled == pixels, "the default icon table differs from the program's 16 x 16 icon")
    check(len({pixels[i:i + 4] for i in range(0, len(pixels), 4)}) > 2,
          "the 16 x 16 icon is a flat placeholder, not the artwork")

    # Manifest 1: the version 6 common controls, Windows 10/11 as the supported system, and
    # per-monitor (v2) DPI awareness declared before any code runs.
    manifests = [k for (t, k) in found if t == RT_MANIFEST]
    check(manifests == [1], f"manifests {manifests}, not [1]")
    if manifests == [1]:
        root = ElementTree.fromstring(found[(RT_MANIFEST, 1)][0][1])
        ns = "{urn:schemas-microsoft-com:asm.v1}"
        compat = "{urn:schemas-microsoft-com:compatibility.v1}"
        asm3 = "{urn:schemas-microsoft-com:asm.v3}"
        check([child.tag for child in root] == [ns + "dependency", compat + "compatibility",
                                                asm3 + "application"],
              f"manifest holds {[child.tag for child in root]}")
        identities = root.findall(f"{ns}dependency/{ns}dependentAssembly/{ns}assemblyIdentity")
        check(len(identities) == 1 and identities[0].attrib == {
            "type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
            "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df", "language": "*",
        }, "the manifest's dependency is not the common controls version 6")
        check(len(root.findall(f".//{ns}dependentAssembly")) == 1, "more than one dependency")
        systems = [os.attrib.get("Id") for os in
                   root.findall(f"{compat}compatibility/{compat}application/{compat}supportedOS")]
        check(systems == ["{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"],
              f"supported systems {systems}, not Windows 10/11")
        settings = root.find(f"{asm3}application/{asm3}windowsSettings")
        awareness = None if settings is None else settings.find(
            "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness")
        aware = None if settings is None else settings.find(
            "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware")
        check(awareness is not None and awareness.text == "PerMonitorV2, PerMonitor",
              "the manifest does not declare per-monitor v2 DPI awareness")
        check(aware is not None and aware.text == "true/pm",
              "the manifest has no per-monitor fallback for older systems")

    # Version information 1.
    check([k for (t, k) in found if t == RT_VERSION] == [1], "no single version resource 1")
    fixed = pe.VS_FIXEDFILEINFO[0]
    check((fixed.FileVersionMS, fixed.FileVersionLS) == (0x10000, 0), "file version is not 1.0.0.0")
    check((fixed.ProductVersionMS, fixed.ProductVersionLS) == (0x10000, 0),
          "product version is not 1.0.0.0")
    check(fixed.FileFlagsMask == 0x3F and fixed.FileFlags == 0, "flags are not mask 0x3F, none set")
    check(fixed.FileOS == 0x40004, f"file OS {fixed.FileOS:#x}")
    check(fixed.FileType == 1 and fixed.FileSubtype == 0, "not an application without subtype")
    check(fixed.FileDateMS == 0 and fixed.FileDateLS == 0, "a file date is set")
    tables = {}
    translations = []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                tables[table.LangID] = table.entries
        if info.Key == b"VarFileInfo":
            for var in info.Var:
                translations.append(var.entry)
    check(tables == {b"000004b0": {
        b"CompanyName": b"Brevant, LLC", b"FileDescription": b"Corvane", b"FileVersion": b"1.0.0",
        b"ProductName": b"Corvane", b"ProductVersion": b"1.0.0"}}, f"string tables {tables}")
    check(translations == [{b"Translation": "0x0000 0x04b0"}], f"translations {translations}")

    for failure in failures:
        print("FAILED:", failure)
    print(f"{'all' if not failures else len(failures)} resource checks "
          f"{'passed' if not failures else 'failed'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3]))
