#!/usr/bin/env python3
"""Whether a screenshot of the check's window shows a state: COLOUR (RRGGBB) covers at least a
third of the rectangle X Y W H (screen pixels, as the window's tree gave it), and that rectangle
differs from each EARLIER screenshot in at least a quarter of its pixels. Prints one line saying
what it found; exits 0 when the picture shows the state, 1 when not, 2 on a bad call.

    window-shot.py PICTURE X Y W H COLOUR [EARLIER ...]
"""
import os
import subprocess
import sys

COVERED = 1 / 3
DIFFERENT = 1 / 4
# Software rendering draws flat colours exactly; a little room for a blended edge.
NEAR = 3


def pixels(path, x, y, w, h):
    """The rectangle's pixels as a list of RGB triples, by ImageMagick (the real convert)."""
    raw = subprocess.run(
        ["/usr/bin/convert", path, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
        check=True, capture_output=True).stdout
    if len(raw) != w * h * 3:
        raise ValueError(f"{path}: {len(raw)} bytes for {w}x{h}")
    return [raw[i:i + 3] for i in range(0, len(raw), 3)]


def size(path):
    out = subprocess.run(["/usr/bin/identify", "-format", "%w %h", path], check=True,
                         capture_output=True, text=True).stdout.split()
    return int(out[0]), int(out[1])


def main(argv):
    if len(argv) < 7:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    picture, colour = argv[1], argv[6]
    x, y, w, h = (int(v) for v in argv[2:6])
    earlier = argv[7:]
    want = bytes.fromhex(colour)
    # Only what is on the screen can be judged: the rectangle cut to the picture.
    width, height = size(picture)
    left, top = max(x, 0), max(y, 0)
    right, bottom = min(x + w, width), min(y + h, height)
    if right - left < 4 or bottom - top < 4:
        print(f"the {w}x{h} rectangle at {x},{y} is not on the screen")
        return 1
    x, y, w, h = left, top, right - left, bottom - top
    these = pixels(picture, x, y, w, h)
    near = sum(1 for p in these if all(abs(p[i] - want[i]) <= NEAR for i in range(3)))
    shown = near >= COVERED * len(these)
    said = [f"#{colour} over {100 * near // len(these)}% of {w}x{h} at {x},{y}"]
    for other in earlier:
        theirs = pixels(other, x, y, w, h)
        changed = sum(1 for a, b in zip(these, theirs) if a != b)
        shown = shown and changed >= DIFFERENT * len(these)
        said.append(f"{100 * changed // len(these)}% unlike {os.path.basename(other)}")
    print("; ".join(said))
    return 0 if shown else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
