#!/usr/bin/env python3
"""Pictures and their pixels as Pillow decodes them, for the picture decoder's comparison test.

Usage: picture-pixels.py OUTDIR [CORPUSDIR]

Writes into OUTDIR every distinct PNG, JPEG, GIF, BMP and TIFF picture found inside the zip
packages of CORPUSDIR, and a generated set of pictures made here from fixed seeds (16-bit, palette
with transparency, grey with alpha, 1-bit; progressive, CMYK and EXIF-rotated JPEG; animated
GIF; BMP of 1, 8, 24 and 32 bits; LZW, deflate, CMYK and multi-page TIFF; lossy, lossless and
translucent WebP). For each picture it writes NAME.rgba, the first image's pixels as 8-bit RGBA
rows (no EXIF rotation, 16-bit samples as round(v / 257)), and a line of index.tsv:
NAME TAB FILE TAB WIDTH TAB HEIGHT.

Exits with 77 when Pillow is missing.
"""

import hashlib
import io
import os
import random
import struct
import sys
import zipfile
import zlib

try:
    from PIL import Image
except ImportError:
    sys.exit(77)

SIGNATURES = [
    (b"\x89PNG", "png"),
    (b"\xff\xd8\xff", "jpg"),
    (b"GIF8", "gif"),
    (b"BM", "bmp"),
    (b"II*\x00", "tif"),
    (b"MM\x00*", "tif"),
]


def corpus_pictures(corpus):
    found = {}
    for root, _, files in os.walk(corpus):
        for name in sorted(files):
            path = os.path.join(root, name)
            try:
                package = zipfile.ZipFile(path)
            except (zipfile.BadZipFile, OSError):
                continue
            with package:
                for member in package.namelist():
                    try:
                        data = package.read(member)
                    except Exception:
                        continue
                    for signature, extension in SIGNATURES:
                        if data.startswith(signature):
                            digest = hashlib.sha256(data).hexdigest()[:16]
                            found.setdefault("corpus-" + digest, (extension, data))
                            break
    return found


def png_chunk(kind, payload):
    body = kind + payload
    return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body))


def png16(width, height, channels, samples):
    """A 16-bit PNG (grey, grey with alpha, RGB or RGBA) written here: Pillow writes only 8-bit
    colour PNGs."""
    colour_type = {1: 0, 2: 4, 3: 2, 4: 6}[channels]
    rows = b""
    for y in range(height):
        row = samples[y * width * channels:(y + 1) * width * channels]
        rows += b"\x00" + struct.pack(">%dH" % len(row), *row)
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 16, colour_type, 0, 0, 0))
            + png_chunk(b"IDAT", zlib.compress(rows)) + png_chunk(b"IEND", b""))


def rgba_of_16(channels, samples):
    out = bytearray()
    for at in range(0, len(samples), channels):
        pixel = [round(v / 257) for v in samples[at:at + channels]]
        if channels == 1:
            pixel = pixel * 3 + [255]
        elif channels == 2:
            pixel = pixel[:1] * 3 + pixel[1:]
        elif channels == 3:
            pixel = pixel + [255]
        out += bytes(pixel)
    return bytes(out)


def saved(image, format, **options):
    stream = io.BytesIO()
    image.save(stream, format, **options)
    return stream.getvalue()


def noise(mode, size, seed):
    generator = random.Random(seed)
    bands = len(Image.new(mode, (1, 1)).getbands())
    data = bytes(generator.randrange(256) for _ in range(size[0] * size[1] * bands))
    image = Image.frombytes(mode, size, data)
    if mode == "P":
        image.putpalette(bytes(generator.randrange(256) for _ in range(768)))
    return image


def gradient(size):
    image = Image.new("RGB", size)
    image.putdata([(x * 255 // size[0], y * 255 // size[1], (x + y) % 256)
                   for y in range(size[1]) for x in range(size[0])])
    return image


def generated_pictures():
    """Name -> (extension, bytes, expected RGBA or None to take Pillow's)."""
    pictures = {}
    generator = random.Random(1215)
    for channels in (1, 2, 3, 4):
        width, height = 23, 17
        samples = [generator.randrange(65536) for _ in range(width * height * channels)]
        pictures["generated-png16-%dch" % channels] = (
            "png", png16(width, height, channels, samples), rgba_of_16(channels, samples))
    palette = noise("P", (31, 19), 1)
    pictures["generated-png-palette-transparency"] = (
        "png", saved(palette, "PNG", transparency=bytes(range(0, 256))), None)
    pictures["generated-png-grey-alpha"] = ("png", saved(noise("LA", (29, 21), 2), "PNG"), None)
    pictures["generated-png-1bit"] = ("png", saved(noise("1", (37, 13), 3), "PNG"), None)
    photo = gradient((160, 120))
    pictures["generated-jpeg-progressive"] = (
        "jpg", saved(photo, "JPEG", quality=85, progressive=True), None)
    pictures["generated-jpeg-cmyk"] = ("jpg", saved(photo.convert("CMYK"), "JPEG", quality=90),
                                       None)
    exif = Image.Exif()
    exif[0x0112] = 6
    pictures["generated-jpeg-exif-rotated"] = (
        "jpg", saved(gradient((64, 32)), "JPEG", quality=90, exif=exif.tobytes()), None)
    frames = [Image.new("P", (20, 10), colour) for colour in (1, 2, 3)]
    for frame in frames:
        frame.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255] * 64)
    pictures["generated-gif-animated"] = (
        "gif", saved(frames[0], "GIF", save_all=True, append_images=frames[1:], duration=100),
        None)
    pictures["generated-bmp-1bit"] = ("bmp", saved(noise("1", (33, 9), 4), "BMP"), None)
    pictures["generated-bmp-8bit"] = ("bmp", saved(noise("P", (27, 11), 5), "BMP"), None)
    pictures["generated-bmp-24bit"] = ("bmp", saved(noise("RGB", (25, 7), 6), "BMP"), None)
    pictures["generated-bmp-32bit"] = ("bmp", saved(noise("RGBA", (19, 5), 7), "BMP"), None)
    tiff_image = noise("RGB", (41, 23), 8)
    pictures["generated-tiff-lzw"] = ("tif", saved(tiff_image, "TIFF", compression="tiff_lzw"),
                                      None)
    pictures["generated-tiff-deflate"] = (
        "tif", saved(tiff_image, "TIFF", compression="tiff_adobe_deflate"), None)
    pictures["generated-tiff-cmyk"] = ("tif", saved(noise("CMYK", (21, 13), 9), "TIFF"), None)
    pictures["generated-tiff-pages"] = (
        "tif", saved(tiff_image, "TIFF", save_all=True,
                     append_images=[noise("RGB", (41, 23), 10)]), None)
    pictures["generated-webp-lossy"] = ("webp", saved(photo, "WEBP", quality=80), None)
    pictures["generated-webp-lossless"] = ("webp", saved(noise("RGB", (30, 20), 11), "WEBP",
                                                         lossless=True), None)
    translucent = gradient((48, 32)).convert("RGBA")
    translucent.putalpha(noise("L", (48, 32), 12))
    pictures["generated-webp-translucent"] = ("webp", saved(translucent, "WEBP", quality=90),
                                              None)
    return pictures


def pillow_rgba(data):
    image = Image.open(io.BytesIO(data))
    image.seek(0)
    if image.mode in ("I", "I;16", "I;16B", "I;16L"):
        grey = bytes(min(255, max(0, round(v / 257))) for v in image.getdata())
        return image.size, b"".join(bytes((g, g, g, 255)) for g in grey)
    return image.size, image.convert("RGBA").tobytes()


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    pictures = generated_pictures()
    if len(sys.argv) == 3:
        for name, (extension, data) in corpus_pictures(sys.argv[2]).items():
            pictures[name] = (extension, data, None)
    with open(os.path.join(out, "index.tsv"), "w") as index:
        for name in sorted(pictures):
            extension, data, expected = pictures[name]
            file = name + "." + extension
            with open(os.path.join(out, file), "wb") as picture:
                picture.write(data)
            size, rgba = pillow_rgba(data)
            if expected is not None:
                rgba = expected
            with open(os.path.join(out, name + ".rgba"), "wb") as pixels:
                pixels.write(rgba)
            index.write("%s\t%s\t%d\t%d\n" % (name, file, size[0], size[1]))


if __name__ == "__main__":
    main()
