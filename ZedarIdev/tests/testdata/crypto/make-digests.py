#!/usr/bin/env python3
"""Writes digests.tsv: SHA-1, SHA-256 and SHA-512 of messages of every length 0..1000, computed
with Python's hashlib as an independent reference. Run once; the table is committed."""
import hashlib


def message(length):
    # A 32-bit linear congruential sequence seeded with the length; each byte is the top 8 bits.
    state = length
    out = bytearray()
    for _ in range(length):
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        out.append(state >> 24)
    return bytes(out)


with open("digests.tsv", "w") as table:
    table.write("# length\tsha1\tsha256\tsha512 (hashlib) of message(length), see make-digests.py\n")
    for length in range(1001):
        data = message(length)
        table.write("\t".join([str(length), hashlib.sha1(data).hexdigest(),
                               hashlib.sha256(data).hexdigest(),
                               hashlib.sha512(data).hexdigest()]) + "\n")
