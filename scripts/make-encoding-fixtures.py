#!/usr/bin/env python3
"""Writes, for every legacy encoding name the XML reader accepts that has no fixture yet, a small
document in that encoding (ZedarIdev/tests/testdata/xml/encodings/<name>.xml) and its UTF-8 twin
(<name>.twin.xml), encoded by Python's codecs, independently of the reader's converters.
Run once; the outputs are committed."""
import os
import re

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
OUT = os.path.join(ROOT, "ZedarIdev", "tests", "testdata", "xml", "encodings")
SOURCE = os.path.join(ROOT, "ZedarIdev", "xml", "detail", "LegacyEncodings.cpp")

SAMPLES = {
    "shift_jis": "日本語テキスト カタカナ ＡＢＣ",
    "euc-jp": "日本語テキスト カタカナ ＡＢＣ",
    "iso-2022-jp": "日本語テキスト カタカナ ＡＢＣ",
    "euc-kr": "한국어 텍스트 ＡＢＣ",
    "gb2312": "简体中文文本 ＡＢＣ",
    "gbk": "简体中文文本 ＡＢＣ",
    "gb18030": "简体中文文本 ＡＢＣ",
    "big5": "繁體中文文本 ＡＢＣ",
    "ascii": "plain text, 7 bits: ~{}|",
}


def names():
    with open(SOURCE, encoding="utf-8") as source:
        text = source.read()
    table = text[text.index("acceptedNames"):]
    table = table[:table.index("};")]
    return re.findall(r'"([^"]+)"', table)


def sample(name):
    canonical = __import__("codecs").lookup(name).name.replace("_", "-")
    for key, text in SAMPLES.items():
        if __import__("codecs").lookup(key).name.replace("_", "-") == canonical:
            return text
    # A single-byte encoding: every printable character of its upper half.
    characters = []
    for byte in range(0x80, 0x100):
        try:
            character = bytes([byte]).decode(name)
        except UnicodeDecodeError:
            continue
        if 0x80 <= ord(character) < 0xA0:
            continue
        characters.append(character)
    return "café " + "".join(characters) if "é" in characters else "text " + "".join(characters)


def document(encoding, text):
    return (f'<?xml version="1.0" encoding="{encoding}"?>\n'
            f'<r a="{text}" b=\'x&amp;y\'><t>{text}</t><e k="{text}">{text}'
            f'<![CDATA[<{text}>]]></e><n/></r>\n')


def main():
    os.makedirs(OUT, exist_ok=True)
    for name in names():
        path = os.path.join(OUT, name + ".xml")
        if os.path.exists(path):
            continue
        text = sample(name)
        with open(path, "wb") as out:
            out.write(document(name, text).encode(name))
        with open(os.path.join(OUT, name + ".twin.xml"), "wb") as out:
            out.write(document("UTF-8", text).encode("utf-8"))
        print("wrote", name)


if __name__ == "__main__":
    main()
