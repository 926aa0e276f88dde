#!/usr/bin/env python3
"""Plants the boundary stage's data in the Wine prefix, from boundary-profile.json.

    plant.py TEMPLATE OUT_DIR DRIVE_C   (placeholders come from the environment, KAVORI_PLANT_*)

Writes OUT_DIR/profile.json (the template filled in, for the simulator), OUT_DIR/planted.reg
(every registry key, the 32-bit view's under Wow6432Node, each deleted first) and the files under
DRIVE_C; a file with a "version" gets a version block (a small DLL built with MinGW's windres).
"""
import json
import os
import re
import subprocess
import sys

template, out_dir, drive_c = sys.argv[1:4]
text = open(template, encoding="utf-8").read()
for name in re.findall(r"\{([a-z_]+)\}", text):
    value = os.environ.get("KAVORI_PLANT_" + name.upper())
    if value is not None:
        text = text.replace("{%s}" % name, value.replace("\\", "\\\\"))
profile = json.loads(text)
os.makedirs(out_dir, exist_ok=True)
with open(os.path.join(out_dir, "profile.json"), "w", encoding="utf-8") as f:
    f.write(text)

HIVES = {"HKLM": "HKEY_LOCAL_MACHINE", "HKCU": "HKEY_CURRENT_USER"}


def reg_hex(kind_code, data):
    return "hex(%s):%s" % (kind_code, ",".join("%02x" % b for b in data)) if kind_code else \
        "hex:" + ",".join("%02x" % b for b in data)


def reg_value(value):
    if isinstance(value, str):
        return '"%s"' % value.replace("\\", "\\\\").replace('"', '\\"')
    if isinstance(value, int):
        return "dword:%08x" % (value & 0xFFFFFFFF)
    (kind, data), = value.items()
    if kind == "String":
        return reg_value(data)
    if kind == "ExpandString":
        return reg_hex("2", (data + "\0").encode("utf-16-le"))
    if kind == "MultiString":
        return reg_hex("7", "".join(s + "\0" for s in data).encode("utf-16-le") + "\0".encode("utf-16-le"))
    if kind == "DWord":
        return "dword:%08x" % (data & 0xFFFFFFFF)
    if kind == "QWord":
        return reg_hex("b", (data & 0xFFFFFFFFFFFFFFFF).to_bytes(8, "little"))
    if kind == "Binary":
        return reg_hex(None, bytes.fromhex(data.lower().removeprefix("0x")))
    raise SystemExit("plant.py: unknown registry kind " + kind)


def reg_path(path, view32=False):
    hive, _, rest = path.partition("\\")
    if view32:
        first, _, tail = rest.partition("\\")
        rest = first + "\\Wow6432Node" + ("\\" + tail if tail else "")
    return HIVES[hive] + "\\" + rest


lines = ["Windows Registry Editor Version 5.00", ""]
keys = [(p, e, False) for p, e in profile["registry"].items()] + \
       [(p, e, True) for p, e in profile.get("plant_registry32", {}).items()]
for path, entry, view32 in keys:
    # Keys of the test's own are deleted first; a deletion takes the subkeys with it.
    if path.count("\\") == 2 and "Kavori" in path:
        lines.append("[-%s]" % reg_path(path, view32))
lines.append("")
for path, entry, view32 in keys:
    lines.append("[%s]" % reg_path(path, view32))
    for name, value in entry.get("values", {}).items():
        lines.append('"%s"=%s' % (name, reg_value(value)))
    lines.append("")
with open(os.path.join(out_dir, "planted.reg"), "w", encoding="utf-16") as f:
    f.write("\r\n".join(lines) + "\r\n")


def linux_path(windows_path):
    drive, _, rest = windows_path.partition(":\\")
    assert drive.upper() == "C", windows_path
    return os.path.join(drive_c, *rest.split("\\"))


for path, entry in profile.get("files", {}).items():
    target = linux_path(path)
    if entry.get("folder"):
        os.makedirs(target, exist_ok=True)
        continue
    os.makedirs(os.path.dirname(target), exist_ok=True)
    if "version" in entry:
        version = entry["version"].split(".")
        rc = os.path.join(out_dir, "versioned.rc")
        with open(rc, "w") as f:
            f.write('1 VERSIONINFO FILEVERSION %s PRODUCTVERSION %s\n'
                    'BEGIN BLOCK "StringFileInfo" BEGIN BLOCK "040904b0" BEGIN\n'
                    'VALUE "FileVersion", "%s\\0" END END\n'
                    'BLOCK "VarFileInfo" BEGIN VALUE "Translation", 0x409, 1200 END END\n'
                    % (",".join(version), ",".join(version), ".".join(version)))
        obj = os.path.join(out_dir, "versioned.o")
        src = os.path.join(out_dir, "versioned.c")
        open(src, "w").write("int kavori_versioned;\n")
        subprocess.run(["x86_64-w64-mingw32-windres", rc, "-O", "coff", "-o", obj], check=True)
        subprocess.run(["x86_64-w64-mingw32-gcc", "-shared", "-o", target, src, obj], check=True)
        continue
    data = entry["text"].encode("utf-8")
    if entry.get("plant_bom"):
        data = b"\xef\xbb\xbf" + data
    with open(target, "wb") as f:
        f.write(data)
