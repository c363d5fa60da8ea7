#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Peak memory of a staging run over a folder of large photos, with all
cores, against the plain tools run on as many files at once.

Dorv stages with its own queue, pipeline and encoders (dorv_stage_driver);
the peers are vips (AVIF) and cwebp (WebP), one process per file, as many at
once as Dorv's window. Memory is the sum of the resident sizes of the whole
process tree, sampled every 20 ms.

    bench/staging.py --driver build/bench/dorv_stage_driver [--photos N]
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

WALL = "/usr/share/wallpapers"
RESULTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "results")


def pixel_size(path):
    try:
        out = subprocess.run(["vipsheader", "-f", "width", path], capture_output=True, text=True, check=True)
        w = int(out.stdout)
        out = subprocess.run(["vipsheader", "-f", "height", path], capture_output=True, text=True, check=True)
        return w, int(out.stdout)
    except (subprocess.CalledProcessError, ValueError):
        return None


def largest_photos(count):
    found = []
    for root, _, files in os.walk(WALL):
        for name in files:
            if name.lower().endswith((".jpg", ".jpeg", ".png")):
                path = os.path.join(root, name)
                size = pixel_size(path)
                if size:
                    found.append((size[0] * size[1], path, size))
    found.sort(reverse=True)
    return found[:count]


def tree_rss_kb(root_pid):
    """The resident size of a process and all its descendants."""
    children = {}
    rss = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ppid = int(fields[1])
            with open(f"/proc/{entry}/statm") as f:
                pages = int(f.read().split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(entry))
        rss[int(entry)] = pages * os.sysconf("SC_PAGE_SIZE") // 1024
    total, todo = 0, [root_pid]
    while todo:
        pid = todo.pop()
        total += rss.get(pid, 0)
        todo.extend(children.get(pid, []))
    return total


def sampled(cmd):
    """Runs cmd; returns wall seconds, peak tree memory in KB, exit code."""
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    peak = 0
    while proc.poll() is None:
        peak = max(peak, tree_rss_kb(proc.pid))
        time.sleep(0.02)
    proc.stdout.read()
    return time.monotonic() - start, peak, proc.returncode


def peer_script(tool, files, outdir, jobs):
    """A shell pipeline that converts every file with `jobs` at once."""
    if tool == "vips-avif":
        each = 'vips copy "$0" "' + outdir + '/$(basename "$0").avif[Q=82]"'
    else:
        each = 'cwebp -quiet -q 82 "$0" -o "' + outdir + '/$(basename "$0").webp"'
    listing = "\n".join(files)
    return ["sh", "-c", f"printf '%s\\n' \"$1\" | xargs -d '\\n' -P {jobs} -n 1 sh -c '{each}'",
            "staging-peer", listing]


def targets(rows):
    """Each case's goal and verdict: memory against its peer (automatic WebP
    against this run's fixed WebP), and time against the peer, or for
    automatic WebP against the 100 s it took before its candidates were
    encoded one at a time."""
    by = {r["case"]: r for r in rows}
    out = []
    for case, goal, limit in (("AVIF", "≤ 1.0 × vips-avif memory, no slower", 1.0),
                              ("WebP", "≤ 1.5 × cwebp memory, no slower", 1.5)):
        r = by.get(case)
        if r and r["peer_peak_kb"]:
            memory = r["dorv_peak_kb"] / r["peer_peak_kb"]
            time = r["dorv_wall_s"] / r["peer_wall_s"] if r["peer_wall_s"] else None
            met = memory <= limit and time is not None and time <= 1.0
            out.append((case, goal, f"memory {memory:.2f}, time {time:.2f}" if time else
                        f"memory {memory:.2f}", "met" if met else "short"))
    auto, fixed = by.get("automatic WebP"), by.get("WebP")
    if auto and fixed and fixed["dorv_peak_kb"]:
        memory = auto["dorv_peak_kb"] / fixed["dorv_peak_kb"]
        met = memory <= 2.0 and auto["dorv_wall_s"] <= 100
        out.append(("automatic WebP", "≤ 2 × fixed WebP's memory, ≤ 100 s",
                    f"memory {memory:.2f}, {auto['dorv_wall_s']:.0f} s", "met" if met else "short"))
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--photos", type=int, default=40)
    args = parser.parse_args()

    photos = largest_photos(args.photos)
    if not photos:
        print("staging: no photos under " + WALL + " (scripts/install-bench-deps installs them)")
        return 0
    files = [p for _, p, _ in photos]
    megapixels = sum(px for px, _, _ in photos) / 1e6
    cores = os.cpu_count()
    jobs = max(2, cores - 1)
    print(f"staging: {len(files)} photos, {megapixels:.0f} MP in all, largest "
          f"{photos[0][2][0]} x {photos[0][2][1]}, {jobs} jobs on {cores} cores")

    rows = []
    cases = [("AVIF", "avif", "vips-avif"), ("WebP", "webp", "cwebp"), ("automatic WebP", "webp:auto", "cwebp")]
    for label, fmt, peer in cases:
        with tempfile.TemporaryDirectory() as out:
            wall, peak, rc = sampled([args.driver, fmt, "0", out] + files)
        with tempfile.TemporaryDirectory() as out:
            pwall, ppeak, prc = sampled(peer_script(peer, files, out, jobs))
        row = {"case": label, "dorv_wall_s": round(wall, 1), "dorv_peak_kb": peak, "dorv_ok": rc == 0,
               "peer": peer, "peer_wall_s": round(pwall, 1), "peer_peak_kb": ppeak, "peer_ok": prc == 0,
               "memory_ratio": round(peak / ppeak, 2) if ppeak else None}
        rows.append(row)
        print(f"  {label}: Dorv {peak / 1e6:.2f} GB in {wall:.0f} s; {peer} {ppeak / 1e6:.2f} GB in {pwall:.0f} s")

    goals = targets(rows)
    for case, goal, figure, verdict in goals:
        print(f"  target {case}: {goal}: {figure}: {verdict}")

    os.makedirs(RESULTS, exist_ok=True)
    with open(os.path.join(RESULTS, "staging.json"), "w") as f:
        json.dump({"photos": len(files), "megapixels": round(megapixels), "jobs": jobs, "cores": cores,
                   "rows": rows}, f, indent=1)
    lines = ["# Staging a folder of large photos", "",
             f"{len(files)} photos ({megapixels:.0f} MP in all), {jobs} jobs at once on {cores} cores. "
             "Peak memory is the whole process tree's resident size.", "",
             "| case | Dorv peak GB | Dorv wall s | peer | peer peak GB | peer wall s | memory ratio |",
             "|---|---|---|---|---|---|---|"]
    for r in rows:
        lines.append(f"| {r['case']} | {r['dorv_peak_kb'] / 1e6:.2f} | {r['dorv_wall_s']} | {r['peer']} | "
                     f"{r['peer_peak_kb'] / 1e6:.2f} | {r['peer_wall_s']} | {r['memory_ratio']} |")
    lines += ["", "| case | target | figure | verdict |", "|---|---|---|---|"]
    lines += [f"| {case} | {goal} | {figure} | {verdict} |" for case, goal, figure, verdict in goals]
    with open(os.path.join(RESULTS, "staging.md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
