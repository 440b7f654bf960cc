#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora: small valid inputs of every kind.

usage: make_seeds.py KOR_ASM OUT_DIR
KOR_ASM is the assembler (build/tools/kor-asm); the program seeds are
assembled from tests/programs and examples. Everything else is written here.
"""
import io
import os
import struct
import subprocess
import sys
import zipfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAMS = ["tests/programs/counter.kasm", "examples/demo.kasm"]


def magic(kind):
    return kind.encode() + b"\x1a\x0d\x0a\x00\x00"


def palette(salt):
    return bytes(((k + salt) & 63, k >> 2, (3 * k + salt) & 63)[c] for k in range(256) for c in range(3))


def pixels(w, h, first=1):
    return bytes((first + k) & 255 for k in range(w * h))


def fpg(graphics):
    out = magic("fpg") + palette(1) + bytes(576)
    for code, w, h, points in graphics:
        body = b"".join(struct.pack("<hh", x, y) for x, y in points) + pixels(w, h, code)
        out += struct.pack("<ii", code, 64 + len(body)) + bytes(32) + b"G.PNG".ljust(12, b"\0")
        out += struct.pack("<iii", w, h, len(points)) + body
    return out


def map_file(w, h, points, salt=1):
    out = magic("map") + struct.pack("<HHi", w, h, 0) + bytes(32) + palette(salt) + bytes(576)
    out += struct.pack("<H", len(points)) + b"".join(struct.pack("<hh", x, y) for x, y in points)
    return out + pixels(w, h)


def pcx(w, h, line):
    rows = [pixels(w, 1, 7 * y) + bytes(line - w) for y in range(h)]
    data = bytearray()
    for row in rows:
        k = 0
        while k < len(row):
            run = 1
            while k + run < len(row) and row[k + run] == row[k] and run < 63:
                run += 1
            if run > 1 or row[k] >= 192:
                data += bytes((192 | run, row[k]))
            else:
                data.append(row[k])
            k += run
    head = struct.pack("<BBBBhhhhhh", 10, 5, 1, 8, 0, 0, w - 1, h - 1, 72, 72) + bytes(48)
    head += struct.pack("<BBhh", 0, 1, line, 1)
    head = head.ljust(128, b"\0")
    return head + bytes(data) + b"\x0c" + bytes(min(255, 4 * c) for c in palette(3))


def fnt(chars):
    table = bytearray(256 * 16)
    glyphs = b""
    at = 5452
    for code, w, h, dy in chars:
        struct.pack_into("<iiii", table, 16 * code, w, h, dy, at)
        glyphs += pixels(w, h, code)
        at += w * h
    return magic("fnt") + palette(2) + bytes(576) + struct.pack("<i", 0) + bytes(table) + glyphs


def pack(entries, keys=(0, 17, 99)):
    head = magic("dat") + struct.pack("<iiii", *keys, len(entries))
    at = len(head) + 28 * len(entries)
    directory, data = b"", b""
    for name, body in entries:
        packed = zlib.compress(body)
        directory += name.encode().ljust(16, b"\0") + struct.pack("<iii", at, len(packed), len(body))
        data += packed
        at += len(packed)
    return head + directory + data


def zip_bytes(members):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, body, method in members:
            z.writestr(zipfile.ZipInfo(name, (2000, 1, 1, 0, 0, 0)), body, compress_type=method)
    return buf.getvalue()


def flc_chunk(kind, data):
    data += bytes(len(data) & 1)
    return struct.pack("<IH", 6 + len(data), kind) + data


def flc(magic_word, w, h, frames):
    out = bytearray(struct.pack("<IHHHHH", 0, magic_word, len(frames), w, h, 8) + bytes(2) + struct.pack("<H", 5))
    out += bytes(128 - len(out))
    for chunks in frames:
        body = b"".join(chunks)
        out += struct.pack("<IHH", 16 + len(body), 0xF1FA, len(chunks)) + bytes(8) + body
    out[0:4] = struct.pack("<I", len(out))
    return bytes(out)
def world(points, regions, walls, flags, name=b"seed", sky=0):
    """A world file: points (x, y, link), regions (floor, ceiling),
    walls (p1, p2, front, back), flags (x, y, number)."""
    out = b"wld\x1a\x0d\x0a\x01\x00" + struct.pack("<i", 4) + b"edit"
    out += struct.pack("<ihhhh", 0, len(points), len(regions), len(walls), len(flags))
    for x, y, link in points:
        out += struct.pack("<iiihh", link >= 0, x, y, 0, link)
    for floor, ceiling in regions:
        out += struct.pack("<ihhhhii", 0, floor, ceiling, -1, -1, 1, 0) + bytes(10) + struct.pack("<h", 3) + bytes(4)
    for p1, p2, front, back in walls:
        out += struct.pack("<ihhhhiii", 2 if back < 0 else 1, p1, p2, front, back, 0, 2, 0)
        out += bytes(10) + struct.pack("<hhhhh", 5, 1, 2, 0, 0)
    for x, y, number in flags:
        out += struct.pack("<iii", x, y, number)
    return out + name.ljust(40, b"\0") + struct.pack("<i", sky) + bytes(14) + struct.pack("<hhhh", 1, 2, 3, 45)


def write(out_dir, harness, name, data):
    os.makedirs(os.path.join(out_dir, harness), exist_ok=True)
    with open(os.path.join(out_dir, harness, name), "wb") as f:
        f.write(data)


def main():
    kor_asm, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    for src in PROGRAMS:
        name = os.path.splitext(os.path.basename(src))[0]
        program = os.path.join(out, name + ".kor")
        subprocess.run([kor_asm, os.path.join(ROOT, src), "-o", program], check=True)
        with open(program, "rb") as f:
            data = f.read()
        os.remove(program)
        write(out, "fuzz_program", name, data)
        stub = 602 if data[2] == 0x6A else 11984
        # the VM harness takes the header and the image, uncompressed
        write(out, "fuzz_vm", name, data[stub:stub + 40] + zlib.decompress(data[stub + 40:]))

    write(out, "fuzz_fpg", "two", fpg([(1, 4, 3, [(2, 1)]), (7, 2, 5, [(1, 0), (-1, 5)])]))
    write(out, "fuzz_fpg", "wide", fpg([(3, 40, 2, [])]))
    write(out, "fuzz_map", "points", map_file(6, 4, [(3, 2), (0, 0), (-1, 7)]))
    write(out, "fuzz_map", "plain", map_file(3, 9, []))
    write(out, "fuzz_pcx", "odd", pcx(5, 3, 5))
    write(out, "fuzz_pcx", "padded", pcx(5, 3, 6))
    write(out, "fuzz_pal", "pal", magic("pal") + palette(4))
    write(out, "fuzz_pal", "pcx", pcx(2, 2, 2))
    write(out, "fuzz_pal", "map", map_file(2, 2, [], 5))
    # two rooms side by side joined by a step, and a linked pair of points
    points = [(0, 0, -1), (0, 200, -1), (100, 200, -1), (100, 0, -1), (200, 200, 5), (200, 0, 4)]
    walls = [(0, 1, 0, -1), (1, 2, 0, -1), (2, 3, 0, 1), (3, 0, 0, -1), (2, 4, 1, -1), (4, 5, 1, -1), (5, 3, 1, -1)]
    flags = [(50, 30108, 1), (150, 30108, 2), (500, 0, 3)]
    write(out, "fuzz_wld", "two_rooms", world(points, [(0, 100), (20, 90)], walls, flags))
    write(out, "fuzz_wld", "empty", world([], [], [], []))
    write(out, "fuzz_fnt", "three", fnt([(65, 4, 5, 1), (66, 3, 6, 0), (32, 2, 1, 0)]))
    # calls: strcpy(s, t), strdel(s, 80, 80), strdel(s, -2^31, -2^31),
    # write_in_map(table, t, small), draw(...), sort(table, 2, 6, 1, 2, 2)
    write(out, "fuzz_strings", "mixed", bytes([
        0, 0, 1, 13, 3, 0, 3, 80, 3, 80, 4, 0, 0, 0, 128, 0, 9, 0, 4, 0, 0, 0, 128, 4, 0, 0, 0, 128,
        18, 3, 2, 3, 1, 3, 0, 3, 0, 3, 5, 3, 5, 3, 80, 3, 64, 12, 2, 3, 2, 3, 6, 3, 1, 3, 2, 3, 2]))

    images = [("A.MAP", map_file(3, 2, [(1, 1)])), ("B.PAL", magic("pal") + palette(6))]
    write(out, "fuzz_pack", "two", pack(images))
    write(out, "fuzz_pack", "third_key", pack(images[:1], keys=(5, 6, 0)))
    members = [("a.map", map_file(2, 2, []), zipfile.ZIP_DEFLATED),
               ("fpg/b.fpg", fpg([(1, 2, 2, [])]), zipfile.ZIP_STORED),
               ("empty.txt", b"", zipfile.ZIP_STORED)]
    archive = zip_bytes(members)
    write(out, "fuzz_zip", "data_kor", b"\0" + archive)
    write(out, "fuzz_zip", "appended", b"\1" + archive)

    # fuzz_windows steps: a window number byte, a step byte, its arguments.
    two_graphics = bytes([1, 11, 200, 150, 0, 128, 7, 1, 11, 100, 100, 1, 255, 3, 5, 0, 1, 0])
    parallax = bytes([1, 0, 0, 1, 2, 0, 15, 1, 6, 6, 0, 5, 0, 0, 0, 1, 10, 1, 3])
    floor = bytes([2, 4, 0, 1, 2, 0, 45, 1, 7, 8, 1, 0, 1, 8, 1, 1, 10, 2, 10])
    write(out, "fuzz_windows", "two_windows", two_graphics + parallax + floor)

    write(out, "fuzz_calculate", "mixed", b"(1+2)*3 - sqrt 16 mod 0x1F << 2")
    write(out, "fuzz_calculate", "words", b"not -.5 xor pi and 7/2 or 3 >> 1 ^ !2 & 9 | 4")
    level = b"level data " * 40
    write(out, "fuzz_coded", "compressed",
          b"zx!\x1a\r\n\xff\x00" + struct.pack("<i", len(level)) + zlib.compress(level))
    write(out, "fuzz_coded", "encoded", b"dj!\x1a\r\n\xff\x00" + bytes(range(40)))

    colours = flc_chunk(4, struct.pack("<HBB", 2, 16, 2) + bytes(range(6)) + bytes([16, 1, 9, 9, 9]))
    colours64 = flc_chunk(11, struct.pack("<HBB", 1, 0, 0) + bytes(k & 63 for k in range(768)))
    brun = flc_chunk(15, b"".join(bytes([2, 3, y, 0xFF, 7]) for y in range(3)))
    copy = flc_chunk(16, pixels(4, 3))
    black = flc_chunk(13, b"")
    lc = flc_chunk(12, struct.pack("<HH", 1, 2) + bytes([2, 0, 2, 5, 6, 1, 0xFE, 3, 1, 1, 1, 4]))
    ss2 = flc_chunk(7, struct.pack("<HHHH", 2, 0xFFFF, 0x8009, 2) + bytes([0, 1, 1, 2, 0, 0xFF, 3, 4])
                    + struct.pack("<H", 1) + bytes([1, 1, 5, 6]))
    write(out, "fuzz_fli", "flc", flc(0xAF12, 4, 3, [[colours, brun], [ss2], [lc, black], [copy]]))
    write(out, "fuzz_fli", "fli", flc(0xAF11, 4, 3, [[colours64, copy], [lc]]))
    sizes = struct.pack("<HHBB", 4, 3, 6, 4)
    for name, chunk in [("colours", colours), ("colours64", colours64), ("brun", brun), ("copy", copy),
                        ("black", black), ("lc", lc), ("ss2", ss2)]:
        write(out, "fuzz_fli_chunk", name, sizes + chunk)


main()
