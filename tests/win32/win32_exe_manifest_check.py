#!/usr/bin/python3
"""win32_exe_manifest_check.py quorvel.exe: reads the manifest (resource type
24, id 1) back out of the built program, walking the PE file's resource
directory itself, and checks what the loader will act on: the invoking
user's rights without UI access, Common Controls 6, and per-monitor DPI
awareness (PerMonitorV2) with the system-aware fallback."""

import struct
import sys
import xml.etree.ElementTree as ElementTree

RT_MANIFEST = 24
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
WS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
WS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"


def sections(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    count, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    table = optional + optional_size
    found = []
    for i in range(count):
        size, rva, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
        found.append((rva, max(size, raw_size), raw))
    return resource_rva, found


def file_offset(rva, table):
    for start, size, raw in table:
        if start <= rva < start + size:
            return raw + rva - start
    raise ValueError("RVA %#x lies in no section" % rva)


def entries(data, base, offset):
    named, ids = struct.unpack_from("<HH", data, offset + 12)
    for i in range(named + ids):
        name, target = struct.unpack_from("<II", data, offset + 16 + 8 * i)
        yield name, target


def manifest_of(path):
    data = open(path, "rb").read()
    resource_rva, table = sections(data)
    base = file_offset(resource_rva, table)
    for kind, types in entries(data, base, base):
        if kind != RT_MANIFEST:
            continue
        for name, languages in entries(data, base, base + (types & 0x7FFFFFFF)):
            if name != 1:
                continue
            for _, leaf in entries(data, base, base + (languages & 0x7FFFFFFF)):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                start = file_offset(rva, table)
                return data[start:start + size]
    raise ValueError("no manifest 1 in %s" % path)


def main():
    failures = []

    def check(condition, what):
        print("  %s %s" % ("ok  " if condition else "FAIL", what))
        if not condition:
            failures.append(what)

    root = ElementTree.fromstring(manifest_of(sys.argv[1]))
    level = root.find(".//%srequestedExecutionLevel" % ASM_V3)
    check(level is not None and level.get("level") == "asInvoker" and
          level.get("uiAccess") == "false", "asInvoker, no UI access")
    controls = [a for a in root.iter(ASM_V1 + "assemblyIdentity")
                if a.get("name") == "Microsoft.Windows.Common-Controls"]
    check(len(controls) == 1 and controls[0].get("version") == "6.0.0.0" and
          controls[0].get("publicKeyToken") == "6595b64144ccf1df" and
          controls[0].get("type") == "win32",
          "depends on Common Controls 6.0.0.0")
    awareness = root.find(".//%sdpiAwareness" % WS_2016)
    choices = [c.strip().lower() for c in (awareness.text or "").split(",")] if awareness is not None else []
    check(choices[:1] == ["permonitorv2"], "PerMonitorV2 first (Windows 10 1703 and later)")
    check("system" in choices[1:], "system-aware where PerMonitorV2 is unknown")
    aware = root.find(".//%sdpiAware" % WS_2005)
    check(aware is not None and aware.text.strip().lower() == "true",
          "system-aware on Windows before dpiAwareness")
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
