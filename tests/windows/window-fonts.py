#!/usr/bin/python3
"""Writes the fonts WPF asks for by name into a Wine prefix's Fonts folder, made from the
Liberation fonts with their family names changed. WPF reads the files of %windir%\\Fonts itself
(Wine's font replacement keys reach only GDI), and with no font there it ends the process.

    window-fonts.py FONTS_FOLDER
"""
import os
import sys
from fontTools.ttLib import TTFont

LIBERATION = "/usr/share/fonts/truetype/liberation"
# WPF's own fallback font lists, and the layout's fonts, by the Liberation face that stands in.
FAMILIES = {
    "Segoe UI": "LiberationSans", "Arial": "LiberationSans", "Tahoma": "LiberationSans",
    "Microsoft Sans Serif": "LiberationSans", "Times New Roman": "LiberationSerif",
    "Consolas": "LiberationMono", "Courier New": "LiberationMono",
}
STYLES = {"Regular": "Regular", "Bold": "Bold"}


def rename(font, family, style):
    full = family if style == "Regular" else f"{family} {style}"
    postscript = (family + "-" + style).replace(" ", "")
    for record in font["name"].names:
        text = {1: family, 2: style, 4: full, 6: postscript, 16: family, 17: style}.get(record.nameID)
        if text is not None:
            record.string = text


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for family, source in FAMILIES.items():
        for style in STYLES:
            font = TTFont(os.path.join(LIBERATION, f"{source}-{style}.ttf"))
            rename(font, family, style)
            font.save(os.path.join(folder, f"{family.replace(' ', '').lower()}-{style.lower()}.ttf"))


if __name__ == "__main__":
    main(sys.argv[1])
