#!/usr/bin/env python3
"""Draws the program's icon artwork and writes every file made from it.

Outputs (committed): icon.ico (six PNG images, 16 to 256 pixels), 32x32.png, 128x128.png,
128x128@2x.png, and the contact card page's ../../src/brand/logo-64.png (the icon's 64 x 64
image, byte for byte) and ../../src/brand/brevant-logo.jpg (450 x 450 progressive JPEG).
Every image carries an sRGB colour profile. Needs Debian's python3-pil.
"""
import io
import math
import struct
from pathlib import Path

from PIL import Image, ImageCms, ImageDraw, ImageFilter

HERE = Path(__file__).resolve().parent
BRAND = HERE.parent.parent / "src" / "brand"
ICON_SIZES = (16, 32, 48, 64, 128, 256)
MASTER = 1024

NAVY = (14, 30, 58)
TEAL = (18, 112, 140)
WHITE = (245, 245, 245)
GOLD = (245, 197, 24)


def srgb_profile() -> bytes:
    return ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()


def master() -> Image.Image:
    """The artwork at 1024 x 1024: a diagonal navy-to-teal field, an open white ring (a "C" and a
    headset band at once) and a gold signal dot in its opening. Fully opaque."""
    img = Image.new("RGB", (MASTER, MASTER))
    px = img.load()
    for y in range(MASTER):
        for x in range(MASTER):
            t = (x + y) / (2 * (MASTER - 1))
            px[x, y] = tuple(round(a + (b - a) * t) for a, b in zip(NAVY, TEAL))
    draw = ImageDraw.Draw(img)
    c = MASTER / 2
    r_outer, width = 330, 120
    box = (c - r_outer, c - r_outer, c + r_outer, c + r_outer)
    # The ring opens to the right, between -40 and +40 degrees.
    draw.arc(box, start=40, end=320, fill=WHITE, width=width)
    for angle in (40, 320):
        a = math.radians(angle)
        rm = r_outer - width / 2
        x, y = c + rm * math.cos(a), c + rm * math.sin(a)
        draw.ellipse((x - width / 2, y - width / 2, x + width / 2, y + width / 2), fill=WHITE)
    dot = 92
    draw.ellipse((c + 200 - dot, c - dot, c + 200 + dot, c + dot), fill=GOLD)
    return img


def rgba(img: Image.Image, size: int) -> Image.Image:
    small = img.resize((size, size), Image.LANCZOS)
    if size <= 32:
        small = small.filter(ImageFilter.UnsharpMask(radius=1, percent=60, threshold=0))
    return small.convert("RGBA")


def png_bytes(img: Image.Image, icc: bytes) -> bytes:
    out = io.BytesIO()
    img.save(out, "PNG", icc_profile=icc, optimize=True)
    return out.getvalue()


def ico_bytes(images) -> bytes:
    """An icon file whose images are stored as PNG, in the given order."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return header + entries + blobs


def main() -> None:
    icc = srgb_profile()
    art = master()
    pngs = {size: png_bytes(rgba(art, size), icc) for size in ICON_SIZES}
    (HERE / "icon.ico").write_bytes(ico_bytes([(s, pngs[s]) for s in ICON_SIZES]))
    (HERE / "32x32.png").write_bytes(pngs[32])
    (HERE / "128x128.png").write_bytes(pngs[128])
    (HERE / "128x128@2x.png").write_bytes(pngs[256])
    BRAND.mkdir(parents=True, exist_ok=True)
    (BRAND / "logo-64.png").write_bytes(pngs[64])
    jpeg = io.BytesIO()
    art.resize((450, 450), Image.LANCZOS).save(
        jpeg, "JPEG", quality=85, progressive=True, optimize=True, icc_profile=icc)
    (BRAND / "brevant-logo.jpg").write_bytes(jpeg.getvalue())


if __name__ == "__main__":
    main()
