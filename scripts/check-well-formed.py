#!/usr/bin/env python3
"""Parses every .xml file of a directory with Python's own XML reader and prints each one that is
not well-formed, with the reader's message; exits 1 when any is not. The part-shifting tests run
it over the parts they wrote, so a reader that shares no code with ours checks them."""
import os
import sys
import xml.etree.ElementTree as ElementTree


def main():
    directory = sys.argv[1]
    failed = 0
    names = [name for name in sorted(os.listdir(directory)) if name.endswith(".xml")]
    if not names:
        print("no parts to check")
        return 2
    for name in names:
        try:
            ElementTree.parse(os.path.join(directory, name))
        except ElementTree.ParseError as error:
            print(f"{name}: {error}")
            failed += 1
    print(f"{failed} of the parts are not well-formed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
