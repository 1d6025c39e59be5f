#!/usr/bin/env python3
"""Writes the decimal rounding table, computed once with Python's decimal module.

Each line is "<function>\t<number>\t<second argument or empty>\t<third or empty>\t<result>";
numbers are plain decimal texts. The rows are random (fixed seed): numbers of 1 to 15
significant digits at scales from 1e-9 to 1e12, digits from -8 to 8, and significances of a
few kinds (tenths, twentieths, thirds, integers). Run from the repository root:
    /usr/bin/python3 scripts/make-rounding-table.py > ExcelEngine/tests/testdata/evaluation/decimal-rounding.tsv

The functions as computed here:
- ROUND: half away from zero (ROUND_HALF_UP) at the digit place;
- ROUNDUP: away from zero (ROUND_UP); ROUNDDOWN and TRUNC: toward zero (ROUND_DOWN);
- FLOOR.MATH(x, s, mode): floor(x / |s|) x |s|, or the ceiling for a negative x with a non-zero
  mode; CEILING.MATH(x, s, mode): the ceiling, or the floor for a negative x with a non-zero mode.
"""
import random
from decimal import ROUND_CEILING, ROUND_DOWN, ROUND_FLOOR, ROUND_HALF_UP, ROUND_UP, Decimal, getcontext

getcontext().prec = 80


def plain(value):
    value = value.normalize()
    if value.is_zero():
        return "0"
    return format(value, "f")


def random_number(rng):
    digits = rng.randint(1, 15)
    coefficient = rng.randint(10 ** (digits - 1), 10**digits - 1)
    exponent = rng.randint(-9 - digits, 12 - digits)
    sign = -1 if rng.random() < 0.4 else 1
    return Decimal(sign * coefficient).scaleb(exponent)


def rounded(x, places, mode):
    return x.quantize(Decimal(1).scaleb(-places), rounding=mode)


def multiple(x, significance, mode, ceiling):
    step = abs(significance)
    if step.is_zero():
        return Decimal(0)
    quotient = x / step
    down = (x < 0 and mode != 0) if ceiling else (mode == 0 or x >= 0)
    whole = quotient.to_integral_value(rounding=ROUND_FLOOR if down else ROUND_CEILING)
    return whole * step


def main():
    rng = random.Random(20261212)
    significances = [Decimal(t) for t in ("0.1", "0.05", "0.25", "0.001", "2", "5", "3", "0.3")]
    modes = {"ROUND": ROUND_HALF_UP, "ROUNDUP": ROUND_UP, "ROUNDDOWN": ROUND_DOWN, "TRUNC": ROUND_DOWN}
    for _ in range(150):
        for name, mode in modes.items():
            x = random_number(rng)
            places = rng.randint(-8, 8)
            print(f"{name}\t{plain(x)}\t{places}\t\t{plain(rounded(x, places, mode))}")
    for _ in range(150):
        for name in ("FLOOR.MATH", "CEILING.MATH"):
            x = random_number(rng)
            significance = rng.choice(significances) * rng.choice((1, -1))
            mode = rng.choice((0, 1))
            result = multiple(x, significance, mode, ceiling=name == "CEILING.MATH")
            print(f"{name}\t{plain(x)}\t{plain(significance)}\t{mode}\t{plain(result)}")


main()
