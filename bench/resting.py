#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The memory a session keeps once staging is over: a real session stages
the largest photos of the wallpaper packages as AVIF with all cores, then
sits idle; its peak, its resident size a few seconds after the run ended
and a few seconds after Clear, against the target at rest.

    bench/resting.py --driver build/bench/dorv_rest_driver [--photos N] [--settle S]
"""
import argparse
import json
import os
import subprocess
import sys

from staging import RESULTS, WALL, largest_photos

REST_TARGET_GB = 0.6


def gb(kb):
    return kb / 1e6


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--photos", type=int, default=50)
    parser.add_argument("--settle", type=int, default=5)
    args = parser.parse_args()

    # The packages hold the same photo under several names, which a session
    # takes once: each file once, so the session holds as many items.
    photos, seen = [], set()
    for photo in largest_photos(4 * args.photos):
        inode = os.stat(photo[1]).st_ino
        if inode not in seen and len(photos) < args.photos:
            seen.add(inode)
            photos.append(photo)
    if not photos:
        print("resting: no photos under " + WALL + " (scripts/install-bench-deps installs them)")
        return 0
    files = [p for _, p, _ in photos]
    megapixels = sum(px for px, _, _ in photos) / 1e6
    out = subprocess.run([args.driver, "avif", str(args.settle)] + files, capture_output=True, text=True)
    if out.returncode != 0 or not out.stdout.strip():
        print("resting: the driver failed\n" + out.stderr)
        return 1
    r = json.loads(out.stdout.strip().splitlines()[-1])
    met = gb(r["rest"]["rss_kb"]) <= REST_TARGET_GB
    print(f"resting: {len(files)} photos ({megapixels:.0f} MP) as AVIF in {r['run_s']:.0f} s: peak {gb(r['peak_kb']):.2f} GB, "
          f"at rest {gb(r['rest']['rss_kb']):.2f} GB (target <= {REST_TARGET_GB} GB: "
          f"{'met' if met else 'missed'}), after Clear {gb(r['cleared']['rss_kb']):.2f} GB")
    for point in ("ended", "rest", "cleared", "trimmed"):
        s = r[point]
        print(f"  {point}: resident {gb(s['rss_kb']):.2f} GB, heap in use {gb(s['heap_in_use_kb']):.2f} GB, "
              f"heap kept free {gb(s['heap_free_kb']):.2f} GB, libvips {gb(s['vips_kb']):.3f} GB "
              f"in {s['vips_cached']} cached operations")
    print(f"  (trimmed: after Clear and a further malloc_trim of the driver's own, which took {r['trim_ms']:.0f} ms)")

    os.makedirs(RESULTS, exist_ok=True)
    r.update({"photos": len(files), "megapixels": round(megapixels), "settle_s": args.settle,
              "rest_target_gb": REST_TARGET_GB, "rest_met": met})
    with open(os.path.join(RESULTS, "resting.json"), "w") as f:
        json.dump(r, f, indent=1)
    lines = ["# Memory at rest after staging", "",
             f"A session stages {len(files)} photos ({megapixels:.0f} MP in all) as AVIF with all cores; "
             f"resident sizes {args.settle} s after the run ended and {args.settle} s after Clear.", "",
             "| peak GB | at rest GB | target GB | verdict | after Clear GB |", "|---|---|---|---|---|",
             f"| {gb(r['peak_kb']):.2f} | {gb(r['rest']['rss_kb']):.2f} | {REST_TARGET_GB} | "
             f"{'met' if met else 'missed'} | {gb(r['cleared']['rss_kb']):.2f} |"]
    with open(os.path.join(RESULTS, "resting.md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0 if r["staged"] > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
