#!/usr/bin/env python3
"""Where the bytes of a linked program go, from the linker's map (ld -Map) and the program.

    mapsizes.py MAP PROGRAM [--objects N]

One row a part (the program's own code by source folder, the C++ runtime, libgcc and
winpthreads, the C runtime, zlib, the system import tables, the resources by type), with its
code, data and unwind-table bytes; the rest of the file (headers, section alignment,
relocations) on a row of its own, so that the rows add up to the program's size exactly.
With --objects, the N largest object files follow.
"""
import argparse
import os
import re
import struct
import sys

# Output sections written to the file, and the column each counts in.
COLUMNS = {
    ".text": "code",
    ".data": "data", ".rdata": "data", ".tls": "data", ".CRT": "data", ".idata": "data",
    ".eh_frame": "unwind", ".pdata": "unwind", ".xdata": "unwind",
}
RESOURCE_TYPES = {3: "icons", 14: "icons", 5: "dialogs", 16: "version", 24: "manifest"}

INPUT_LINE = re.compile(r"^\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(\S.*)$")


def part_of(path):
    """The row an input file counts in."""
    name = os.path.basename(path)
    archive = re.match(r"(.*?)\((.*)\)$", path)
    library = os.path.basename(archive.group(1)) if archive else name
    folder = re.search(r"(?:^|/)((?:src|tools|samples)/[^/]+)/", path)
    if folder:
        return "program: " + folder.group(1)
    if library in ("libstdc++.a", "libsupc++.a"):
        return "C++ runtime"
    if library in ("libgcc.a", "libgcc_eh.a", "libpthread.a", "libwinpthread.a"):
        return "libgcc, winpthreads"
    if library == "libz.a":
        return "zlib"
    if library in ("libmingw32.a", "libmingwex.a", "libmsvcrt.a", "libmoldname.a") or \
            re.match(r"crt\w*\.o$", name):
        return "C runtime"
    if archive:
        return "system import tables"
    return "other: " + name


def read_map(path):
    """(part, object file, column, bytes) of every input section in the file's sections."""
    sections = []
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    start = next(i for i, line in enumerate(lines) if line.startswith("Linker script and memory map"))
    output = None
    pending = None  # an input section whose name filled its line
    for line in lines[start + 1:]:
        if line and not line[0].isspace():
            output = line.split()[0]
            pending = None
            continue
        column = COLUMNS.get(output)
        if column is None:
            continue
        fields = line.split()
        if len(fields) == 1 and line.startswith(" ."):
            pending = fields[0]
            continue
        if line.startswith(" .") and len(fields) >= 4:
            rest = line.split(None, 1)[1]
        elif pending and INPUT_LINE.match(line):
            rest = line
        else:
            pending = None
            continue
        pending = None
        match = INPUT_LINE.match(" " + rest)
        if not match:
            continue
        size = int(match.group(2), 16)
        source = match.group(3).strip()
        if size and source != "dll stuff" and source != "linker stubs":
            sections.append((part_of(source), source, column, size))
    return sections


def resource_sizes(program):
    """Bytes of resource data by kind, and the bytes of the .rsrc section's directories."""
    with open(program, "rb") as f:
        image = f.read()
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    count = struct.unpack_from("<H", image, pe + 6)[0]
    optional = struct.unpack_from("<H", image, pe + 20)[0]
    table = pe + 24 + optional
    for i in range(count):
        name, vsize, rva, raw_size, raw = struct.unpack_from("<8sIIII", image, table + 40 * i)
        if name.rstrip(b"\0") == b".rsrc":
            break
    else:
        return {}, 0
    def directory(offset):
        named, ids = struct.unpack_from("<HH", image, raw + offset + 12)
        for n in range(named + ids):
            ident, target = struct.unpack_from("<II", image, raw + offset + 16 + 8 * n)
            yield ident, target
    kinds = {}
    used = 0
    for type_id, names in directory(0):
        kind = RESOURCE_TYPES.get(type_id, "other") if not type_id & 0x80000000 else "other"
        for _, languages in directory(names & 0x7FFFFFFF):
            for _, entry in directory(languages & 0x7FFFFFFF):
                size = struct.unpack_from("<I", image, raw + entry + 4)[0]
                kinds[kind] = kinds.get(kind, 0) + size
                used += size
    return kinds, vsize - used


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("map")
    parser.add_argument("program")
    parser.add_argument("--objects", type=int, default=0, help="also list the N largest object files")
    args = parser.parse_args()

    sections = read_map(args.map)
    rows = {}
    objects = {}
    for part, source, column, size in sections:
        row = rows.setdefault(part, {"code": 0, "data": 0, "unwind": 0})
        row[column] += size
        objects[source] = objects.get(source, 0) + size
    for row in rows.values():
        row["total"] = row["code"] + row["data"] + row["unwind"]

    kinds, directories = resource_sizes(args.program)
    for kind, size in sorted(kinds.items()):
        rows["resources: " + kind] = {"code": 0, "data": size, "unwind": 0, "total": size}
    if kinds:
        rows["resources: directories"] = {"code": 0, "data": directories, "unwind": 0, "total": directories}

    file_size = os.path.getsize(args.program)
    rest = file_size - sum(row["total"] for row in rows.values())
    rows["headers, alignment, relocations"] = {"code": 0, "data": 0, "unwind": 0, "total": rest}

    def order(item):
        name, row = item
        return (0 if name.startswith("program:") else 2 if name.startswith("headers") else 1, -row["total"])
    print("  %-34s %9s %9s %9s %9s" % ("part", "code", "data", "unwind", "total"))
    for name, row in sorted(rows.items(), key=order):
        print("  %-34s %9d %9d %9d %9d" % (name, row["code"], row["data"], row["unwind"], row["total"]))
    print("  %-34s %39d" % ("file", file_size))
    if args.objects:
        print()
        for source, size in sorted(objects.items(), key=lambda item: -item[1])[:args.objects]:
            print("  %8d  %s" % (size, re.sub(r"^.*/", "", source)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
