#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Stages a batch of tiny PNGs that each declare an ancillary chunk far longer
than the file, with all cores, as a session does, and reports the staging
driver's peak memory and time: such files must cost what their size says.

    /usr/bin/python3 bench/huge_chunks.py --driver build/bench/dorv_stage_driver
"""
import argparse
import json
import os
import resource
import struct
import subprocess
import sys
import tempfile
import time
import zlib

KINDS = [b"iTXt", b"tEXt", b"zTXt", b"pCAL", b"sPLT", b"sCAL"]
# What a file of a few dozen bytes may cost the whole run at most.
PEAK_LIMIT_MB = 256
TIME_LIMIT_S = 5.0


def chunk(kind, data, declared=None):
    length = len(data) if declared is None else declared
    return struct.pack(">I", length) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def huge_chunk_png(kind):
    header = chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0))
    # A length of almost 2 GiB, and nothing behind it.
    return b"\x89PNG\r\n\x1a\n" + header + chunk(kind, b"k\0", declared=0x7FFFFFF0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--files", type=int, default=56)
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "results", "huge-chunks.md"))
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="dorv-huge-chunks-") as scratch:
        files = []
        for i in range(args.files):
            path = os.path.join(scratch, "chunk%02d.png" % i)
            with open(path, "wb") as f:
                f.write(huge_chunk_png(KINDS[i % len(KINDS)]))
            files.append(path)
        start = time.monotonic()
        run = subprocess.run([args.driver, "png", "0", os.path.join(scratch, "out")] + files,
                             capture_output=True, text=True)
        elapsed = time.monotonic() - start
    peak_mb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
    total = sum(len(huge_chunk_png(KINDS[i % len(KINDS)])) for i in range(args.files))
    # Every file must fail (it is damaged), and cheaply.
    try:
        counts = json.loads(run.stdout.strip().splitlines()[-1])
    except (ValueError, IndexError):
        counts = {}
    all_failed = counts.get("failed") == args.files and counts.get("staged") == 0
    met = all_failed and peak_mb <= PEAK_LIMIT_MB and elapsed <= TIME_LIMIT_S
    load = os.getloadavg()[0]
    lines = [
        "# PNGs declaring huge chunks",
        "",
        "%d files, %d bytes in all, staged to PNG with all cores (load %.1f)." % (args.files, total, load),
        "",
        "| measure | value | target | verdict |",
        "|---|---|---|---|",
        "| peak memory | %.0f MB | ≤ %d MB | %s |" % (peak_mb, PEAK_LIMIT_MB, "met" if peak_mb <= PEAK_LIMIT_MB else "missed"),
        "| time | %.2f s | ≤ %.0f s | %s |" % (elapsed, TIME_LIMIT_S, "met" if elapsed <= TIME_LIMIT_S else "missed"),
        "| every file refused | %s | all %d | %s |" % (counts.get("failed", "?"), args.files, "met" if all_failed else "missed"),
        "",
        "Driver: %s" % (run.stdout.strip() or run.stderr.strip()),
        "",
    ]
    os.makedirs(os.path.dirname(args.out), exist_ok=True)
    with open(args.out, "w") as f:
        f.write("\n".join(lines))
    print("\n".join(lines))
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
