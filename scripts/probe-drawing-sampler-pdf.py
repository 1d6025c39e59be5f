#!/usr/bin/python3
"""Renders the written drawing sampler with LibreOffice and records what its page shows.

Write the sampler with the DovevADAZ test DrawingSampler.WrittenAndReadBackKeepsEveryObject and
the environment variable CORVANE_DRAWING_SAMPLER_OUT=<path>, then run (LibreOffice and
poppler-utils installed):
  /usr/bin/python3 scripts/probe-drawing-sampler-pdf.py <path> [page.png] \\
      > DovevADAZ/tests/testdata/writer/drawing-sampler-libreoffice.tsv

Lines, tab-separated:
    package <TAB> SHA-256 of the sampler checked
    pictures <TAB> the number of images LibreOffice embedded in the PDF
    text <TAB> a shape text, chart title or chart label <TAB> found or missing

With a second argument the first page is also rendered at 96 dpi into that PNG, to look at the
pictures' places against their anchored cells by eye.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

# Shape texts, chart titles and the labels a drawn chart shows (categories and series names
# from the Data sheet); a blank chart area shows none of its labels.
TEXTS = ["Quarterly figures", "see the chart", "kept anchor", "Sales by quarter", "Costs",
         "Share"]


def main():
    sampler = sys.argv[1]
    with open(sampler, "rb") as file:
        digest = hashlib.sha256(file.read()).hexdigest()
    with tempfile.TemporaryDirectory() as work:
        profile = "file://" + os.path.join(work, "profile")
        subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless",
                        "--convert-to", "pdf", "--outdir", work, sampler],
                       check=True, capture_output=True)
        pdf = os.path.join(work, os.path.splitext(os.path.basename(sampler))[0] + ".pdf")
        listing = subprocess.run(["pdfimages", "-list", pdf], check=True, capture_output=True,
                                 text=True).stdout.splitlines()[2:]
        # In reading order, not laid out: a chart title broken over two lines is then two
        # consecutive lines, not interleaved with the text beside it.
        text = subprocess.run(["pdftotext", pdf, "-"], check=True,
                              capture_output=True, text=True).stdout
        if len(sys.argv) > 2:
            subprocess.run(["pdftoppm", "-r", "96", "-png", "-f", "1", "-l", "1",
                            "-singlefile", pdf, os.path.join(work, "page")], check=True)
            shutil.copy(os.path.join(work, "page.png"), sys.argv[2])
    print(f"package\t{digest}")
    # A picture with transparency is listed twice, as its image and its soft mask.
    pictures = sum(1 for line in listing if line.split()[2:3] == ["image"])
    print(f"pictures\t{pictures}")
    words = " ".join(text.split())
    for expected in TEXTS:
        print(f"text\t{expected}\t{'found' if expected in words else 'missing'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
