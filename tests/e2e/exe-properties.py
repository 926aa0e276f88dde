#!/usr/bin/env python3
"""Checks a built kavori-check.exe as it leaves the build: the icon group, the version block,
the embedded manifest (one, asking for no elevation), no debug section or symbol table, and no
build folder named in it. Prints one line per property, "ok NAME" or "FAIL NAME: why", and exits
1 when any failed.

Usage: exe-properties.py kavori-check.exe [BUILD-PATH ...]
  BUILD-PATH  a folder of the machine that built it (the source tree, the build folder), which
              must not appear in the file
"""
import re
import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24

EXPECTED_STRINGS = {
    "FileDescription": "Kavori Server Check",
    "ProductName": "Kavori Server Check",
    "InternalName": "kavori-check",
    "OriginalFilename": "kavori-check.exe",
    "FileVersion": "0.6.0-pilot",
    "ProductVersion": "0.6.0-pilot",
}
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]


class PE:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        sections = struct.unpack_from("<H", data, pe + 6)[0]
        self.symbol_table, self.symbol_count = struct.unpack_from("<II", data, pe + 12)
        optional_size = struct.unpack_from("<H", data, pe + 20)[0]
        optional = pe + 24
        if struct.unpack_from("<H", data, optional)[0] != 0x20B:
            raise ValueError("not PE32+")
        rsrc_rva = struct.unpack_from("<I", data, optional + 112 + 2 * 8)[0]
        self.sections = []
        table = optional + optional_size
        self.section_names = []
        for i in range(sections):
            name, vsize, va, rsize, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((va, max(vsize, rsize), raw))
            self.section_names.append(name.rstrip(b"\0").decode("latin-1"))
        self.rsrc = self.offset(rsrc_rva) if rsrc_rva else None

    def offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise ValueError("address %#x outside every section" % rva)

    def entries(self, directory):
        named, ids = struct.unpack_from("<HH", self.data, directory + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", self.data, directory + 16 + 8 * i)
            yield name, target

    def resources(self):
        """Yields (type, id, language, bytes) for every resource; named ones by offset."""
        if self.rsrc is None:
            return
        for kind, types in self.entries(self.rsrc):
            for ident, names in self.entries(self.rsrc + (types & 0x7FFFFFFF)):
                for lang, leaf in self.entries(self.rsrc + (names & 0x7FFFFFFF)):
                    rva, size = struct.unpack_from("<II", self.data, self.rsrc + leaf)
                    start = self.offset(rva)
                    yield kind, ident, lang, self.data[start:start + size]


def version_node(data, pos):
    """Parses one node of a version block; returns (key, value, children, end)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, pos)
    end = pos + length
    key_end = pos + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[pos + 6:key_end].decode("utf-16-le")
    cursor = (key_end + 2 + 3) & ~3
    if kind == 1:
        raw = data[cursor:cursor + 2 * value_length]
        value = raw.decode("utf-16-le").rstrip("\0")
        cursor += 2 * value_length
    else:
        value = data[cursor:cursor + value_length]
        cursor += value_length
    children = []
    cursor = (cursor + 3) & ~3
    while cursor < end:
        child = version_node(data, cursor)
        children.append(child[:3])
        cursor = (child[3] + 3) & ~3
    return key, value, children, end


def check(pe, build_paths):
    results = []

    def expect(name, ok, why=""):
        results.append((name, ok, why))

    # A long section name ("/4") points into the symbols' string table: only debug sections
    # have one in a MinGW build.
    debug = [n for n in pe.section_names if n.startswith(".debug") or n.startswith("/")]
    expect("no debug section", not debug, "sections %s" % debug)
    expect("no symbol table", pe.symbol_table == 0 and pe.symbol_count == 0,
           "%d symbols at %#x" % (pe.symbol_count, pe.symbol_table))
    for path in build_paths:
        found = pe.data.count(path.encode()) + pe.data.count(path.encode("utf-16-le"))
        expect("no build path %s in it" % path, found == 0, "named %d times" % found)

    resources = list(pe.resources())
    manifests = [r for r in resources if r[0] == RT_MANIFEST]
    expect("one manifest resource, id 1", [r[1] for r in manifests] == [1],
           "ids %s" % [r[1] for r in manifests])
    if manifests:
        text = manifests[0][3].decode("utf-8", "replace")
        levels = re.findall(r'requestedExecutionLevel\s+level="([^"]*)"', text)
        expect("the manifest asks for no elevation (asInvoker)", levels == ["asInvoker"],
               "levels %s" % levels)
        expect("the manifest redirects no DLL", "<file" not in text, "it has a <file> element")

    groups = [r for r in resources if r[0] == RT_GROUP_ICON]
    expect("one icon group", len(groups) == 1, "%d groups" % len(groups))
    if groups:
        data = groups[0][3]
        _, kind, count = struct.unpack_from("<HHH", data, 0)
        icons = {r[1]: r[3] for r in resources if r[0] == RT_ICON}
        sizes = []
        for i in range(count):
            w, h, _, _, planes, bits, size, ident = struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i)
            w, h = w or 256, h or 256
            image = icons.get(ident, b"")
            sizes.append(w)
            ihdr = struct.unpack_from(">IIBB", image, 16) if len(image) >= 26 else None
            expect(
                "icon %d px is a 32-bit RGBA PNG" % w,
                bits == 32 and image[:8] == b"\x89PNG\r\n\x1a\n" and ihdr == (w, h, 8, 6)
                and len(image) == size,
                "bits %d, PNG header %r" % (bits, ihdr),
            )
        expect("icon sizes", sorted(sizes) == ICON_SIZES, "sizes %s" % sorted(sizes))

    versions = [r for r in resources if r[0] == RT_VERSION]
    expect("one version block", len(versions) == 1, "%d blocks" % len(versions))
    if versions:
        key, fixed, children, _ = version_node(versions[0][3], 0)
        expect("version block language 0x0409", versions[0][2] == 0x0409, "%#x" % versions[0][2])
        signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed, 0)
        expect("fixed file version 0.6.0.0", (file_ms, file_ls) == (0x00000006, 0), "%#x %#x" % (file_ms, file_ls))
        expect("fixed product version 0.6.0.0", (product_ms, product_ls) == (0x00000006, 0),
               "%#x %#x" % (product_ms, product_ls))
        tables = {}
        translation = None
        for child_key, _, grandchildren in children:
            if child_key == "StringFileInfo":
                for table_key, _, strings in grandchildren:
                    tables[table_key] = {k: v for k, v, _ in strings}
            if child_key == "VarFileInfo":
                for var_key, var_value, _ in grandchildren:
                    if var_key == "Translation":
                        translation = struct.unpack("<HH", var_value[:4])
        expect("string table 040904B0 only", list(tables) == ["040904B0"], "tables %s" % list(tables))
        strings = tables.get("040904B0", {})
        for name, value in EXPECTED_STRINGS.items():
            expect("%s is %r" % (name, value), strings.get(name) == value, "found %r" % strings.get(name))
        for name in ("CompanyName", "LegalCopyright"):
            expect("%s names Kavori" % name, "Kavori" in strings.get(name, ""), "found %r" % strings.get(name))
        expect("Translation 0x0409, 1200", translation == (0x0409, 1200), "found %r" % (translation,))
    return results


def main(argv):
    with open(argv[1], "rb") as f:
        pe = PE(f.read())
    failed = 0
    for name, ok, why in check(pe, argv[2:]):
        if ok:
            print("ok %s" % name)
        else:
            failed += 1
            print("FAIL %s: %s" % (name, why))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
