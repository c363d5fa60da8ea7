#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Benchmark of the engine against the standard tools of the field.

Builds the corpus from Debian packages (bench/corpus/), installs the npm-only
peers into bench/.peers/, runs the engine (through dorv_bench_driver) and the
peers, scores every output with bench/score.py and writes
bench/results/latest.md and bench/results/latest.json.

Timed runs go one at a time so they never compete for cores; the untimed
work (quality bisection of the peers, scoring) then runs in parallel.
Nothing here fails on a slow or poor result: figures are reported only.

Every engine output is recorded by its SHA-256, for each thread count.
--same-as FILE compares those with an earlier results file and exits
non-zero on any difference, or when one thread and all threads disagree;
--engine-only runs just the engine calls, for a quick identity check.
"""
import argparse
import concurrent.futures as cf
import datetime
import hashlib
import json
import os
import shlex
import shutil
import subprocess
import sys
import time

import numpy as np
from PIL import Image, ImageDraw, ImageFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import score  # noqa: E402

BENCH = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(BENCH, "corpus")
PEERS = os.path.join(BENCH, ".peers")
RESULTS = os.path.join(BENCH, "results")
OUT = os.path.join(CORPUS, "out")

JXL = "/usr/share/libjxl-testdata"
SKIMAGE = "/usr/lib/python3/dist-packages/skimage/data"
WALL = "/usr/share/wallpapers"
PIDGIN = "/usr/share/pixmaps/pidgin"

NPM_PEERS = ["oxipng@1.0.1", "gifski@1.7.1"]
OXIPNG = os.path.join(PEERS, "node_modules/oxipng/bin/oxipng-4.0.3-x86_64-unknown-linux-musl/oxipng")
GIFSKI = os.path.join(PEERS, "node_modules/gifski/bin/debian/gifski")

# Quality is matched when the peer's p95 is within this factor of Dorv's.
MATCH = 1.03

# name, source file, kinds of run; "big" stills skip nothing but take long.
STILLS_QUICK = [
    ("astronaut", SKIMAGE + "/astronaut.png"),
    ("coffee", SKIMAGE + "/coffee.png"),
    ("logo_alpha", SKIMAGE + "/logo.png"),
    ("p3_ring", JXL + "/external/wide-gamut-tests/P3-sRGB-color-ring.png"),
    ("dji_16bit_709", JXL + "/external/raw.pixls/DJI-FC6310-16bit_709_v4_krita.png"),
]
STILLS_FULL = STILLS_QUICK + [
    ("flower", JXL + "/jxl/flower/flower.png"),
    ("flower_alpha", JXL + "/jxl/flower/flower_alpha.png"),
    ("r2020_bars", JXL + "/external/wide-gamut-tests/R2020-sRGB-color-bars.png"),
    ("pixel_16bit_acescg", JXL + "/external/raw.pixls/Google-Pixel2XL-16bit_acescg_g1_v4_krita.png"),
    ("photo_autumn", WALL + "/Autumn/contents/images/2560x1600.jpg"),
    ("photo_cups", WALL + "/ColorfulCups/contents/images/2560x1600.jpg"),
    ("photo_path", WALL + "/Path/contents/images/2560x1600.jpg"),
    ("illus_elarun_alpha", WALL + "/Elarun/contents/images/2560x1600.png"),
    ("illus_kay_alpha_15mp", WALL + "/Kay/contents/images/5120x2880.png"),
    ("illus_patak_alpha_15mp", WALL + "/Patak/contents/images/5120x2880.png"),
]
# Remapper cases: opaque photos of about 3, 4 and 12 megapixels.
REMAP_QUICK = [("flower", JXL + "/jxl/flower/flower.png", None)]
REMAP_FULL = REMAP_QUICK + [
    ("photo_autumn", WALL + "/Autumn/contents/images/2560x1600.jpg", None),
    ("photo_honeywave_12mp", WALL + "/Honeywave/contents/images/5120x2880.jpg", (4200, 2860)),
]


def log(*parts):
    print("[bench %s]" % time.strftime("%H:%M:%S"), *parts, flush=True)


# ---------------------------------------------------------------- peers

def install_peers():
    if os.access(OXIPNG, os.X_OK) and os.access(GIFSKI, os.X_OK):
        return
    os.makedirs(PEERS, exist_ok=True)
    log("installing", " ".join(NPM_PEERS), "into", PEERS)
    subprocess.run(["npm", "install", "--prefix", PEERS, "--no-audit", "--no-fund",
                    "--no-save"] + NPM_PEERS, check=True)
    for path in (OXIPNG, GIFSKI):
        os.chmod(path, 0o755)


def versions():
    def first_line(cmd):
        try:
            res = subprocess.run(cmd, capture_output=True, text=True, timeout=30)
            text = (res.stdout or res.stderr).strip().splitlines()
            return text[0] if text else "?"
        except OSError:
            return "missing"
    return {
        "oxipng": first_line([OXIPNG, "--version"]),
        "gifski": first_line([GIFSKI, "--version"]),
        "pngquant": first_line(["pngquant", "--version"]),
        "optipng": first_line(["optipng", "--version"]),
        "cwebp": first_line(["cwebp", "-version"]),
        "gifsicle": first_line(["gifsicle", "--version"]),
        "vips": first_line(["vips", "--version"]),
        "ffmpeg": first_line(["ffmpeg", "-version"]),
        "imagemagick": first_line(["convert", "-version"]),
    }


# ---------------------------------------------------------------- corpus

def to_srgb8(src, dst_png):
    """Any corpus image as 8-bit sRGB: embedded profiles are applied, deep
    images reduced; alpha kept only when some pixel is not opaque."""
    tmp = dst_png + ".vips.png"
    has_icc = subprocess.run(["vipsheader", "-f", "icc-profile-data", src],
                             capture_output=True).returncode == 0
    if has_icc:
        cmd = ["vips", "icc_transform", src, tmp, "srgb", "--embedded", "--depth", "8"]
    else:
        cmd = ["vips", "colourspace", src, tmp, "srgb"]
    subprocess.run(cmd, check=True, capture_output=True)
    with Image.open(tmp) as im:
        im = im.convert("RGBA")
        px = np.asarray(im)
    os.remove(tmp)
    return save_source(px, dst_png)


def save_source(px, dst_png):
    if (px[..., 3] == 255).all():
        Image.fromarray(np.ascontiguousarray(px[..., :3])).save(dst_png)
    else:
        Image.fromarray(px).save(dst_png)
    with open(dst_png[:-4] + ".rgba", "wb") as f:
        f.write(np.ascontiguousarray(px).tobytes())
    return px.shape[1], px.shape[0]


def prepare_still(name, src, crop=None):
    png = os.path.join(CORPUS, "stills", name + ".png")
    if not os.path.exists(png[:-4] + ".rgba"):
        os.makedirs(os.path.dirname(png), exist_ok=True)
        to_srgb8(src, png)
        if crop:
            px = score.load_rgba(png)
            h, w = px.shape[:2]
            if crop[0] > w or crop[1] > h:
                raise ValueError("crop %s larger than %s" % (crop, src))
            x0, y0 = (w - crop[0]) // 2, (h - crop[1]) // 2
            save_source(px[y0:y0 + crop[1], x0:x0 + crop[0]], png)
    with Image.open(png) as im:
        w, h = im.size
        alpha = im.mode == "RGBA"
    return {"name": name, "png": png, "rgba": png[:-4] + ".rgba", "w": w, "h": h,
            "alpha": alpha, "source": src}


def write_animation(name, frames, delays):
    folder = os.path.join(CORPUS, "anim", name)
    os.makedirs(folder, exist_ok=True)
    lines = []
    for i, px in enumerate(frames):
        base = os.path.join(folder, "frame_%03d" % i)
        Image.fromarray(px[..., :3]).save(base + ".png", compress_level=1)
        with open(base + ".rgba", "wb") as f:
            f.write(np.ascontiguousarray(px).tobytes())
        lines.append("%s %d\n" % (base + ".rgba", delays[i]))
    with open(os.path.join(folder, "frames.txt"), "w") as f:
        f.writelines(lines)
    pil = [Image.fromarray(px[..., :3]) for px in frames]
    pil[0].save(os.path.join(folder, "frames.tif"), save_all=True, append_images=pil[1:])
    with open(os.path.join(folder, "delays.json"), "w") as f:
        json.dump(delays, f)


def opaque(px):
    px = px.copy()
    px[..., 3] = 255
    return px


def make_pan(name, src, size, frames):
    """A camera pan across a photo."""
    photo = score.load_rgba(src)
    h, w = photo.shape[:2]
    fw, fh = size
    out = []
    for i in range(frames):
        t = i / (frames - 1)
        x = int(round(t * (w - fw)))
        y = int(round((h - fh) * (0.3 + 0.4 * t)))
        out.append(opaque(photo[y:y + fh, x:x + fw]))
    write_animation(name, out, [5] * frames)


def make_screen(name, src, size, frames):
    """A "screen recording": a static illustration, a moving dot and a line
    of text that changes every frame."""
    with Image.open(src) as im:
        base = Image.new("RGBA", im.size, (255, 255, 255, 255))
        base.alpha_composite(im.convert("RGBA"))
        base = base.convert("RGB").resize(size, Image.LANCZOS)
    font = ImageFont.load_default()
    w, h = size
    out = []
    for i in range(frames):
        im = base.copy()
        draw = ImageDraw.Draw(im)
        t = i / frames
        cx = int(w * (0.15 + 0.7 * t))
        cy = int(h * (0.5 + 0.3 * np.sin(t * 6.28)))
        draw.ellipse([cx - 9, cy - 9, cx + 9, cy + 9], fill=(230, 40, 40))
        draw.rectangle([10, h - 30, 330, h - 10], fill=(250, 250, 250))
        draw.text((16, h - 26), "Recording 00:%02d.%d  frame %d of %d  cursor %d,%d"
                  % (i // 10, i % 10, i + 1, frames, cx, cy), fill=(20, 20, 20), font=font)
        out.append(opaque(np.asarray(im.convert("RGBA"))))
    write_animation(name, out, [10] * frames)


def make_gif_copy(name, src):
    frames, durations = score.gif_frames(src)
    write_animation(name, [opaque(f) for f in frames],
                    [max(2, int(round(d / 10))) for d in durations])


def prepare_animations(quick):
    specs = [("skimage_24", lambda n: make_gif_copy(n, SKIMAGE + "/no_time_for_that_tiny.gif"))]
    photo = WALL + "/Autumn/contents/images/2560x1600.jpg"
    illus = WALL + "/Kay/contents/images/5120x2880.png"
    if quick:
        specs += [("pan_40", lambda n: make_pan(n, photo, (400, 250), 40)),
                  ("screen_40", lambda n: make_screen(n, illus, (640, 400), 40))]
    else:
        specs += [("pan_40", lambda n: make_pan(n, photo, (800, 500), 40)),
                  ("screen_40", lambda n: make_screen(n, illus, (1280, 800), 40))]
    cases = []
    for name, make in specs:
        tag = name + ("_quick" if quick else "")
        folder = os.path.join(CORPUS, "anim", tag)
        if not os.path.exists(os.path.join(folder, "delays.json")):
            make(tag)
        with open(os.path.join(folder, "delays.json")) as f:
            delays = json.load(f)
        with Image.open(os.path.join(folder, "frame_000.png")) as im:
            w, h = im.size
        cases.append({"name": name, "folder": folder, "w": w, "h": h, "delays": delays,
                      "frames": len(delays)})
    return cases


def prepare_batch(quick):
    files = sorted(os.path.join(dp, f) for dp, _, fs in os.walk(PIDGIN) for f in fs
                   if f.endswith(".png"))
    if quick:
        files = files[:64]
    folder = os.path.join(CORPUS, "batch" + ("_quick" if quick else ""))
    src_dir = os.path.join(folder, "src")
    os.makedirs(src_dir, exist_ok=True)
    items = []
    for i, path in enumerate(files):
        png = os.path.join(src_dir, "%04d.png" % i)
        if not os.path.exists(png[:-4] + ".rgba"):
            with Image.open(path) as im:
                save_source(np.asarray(im.convert("RGBA")), png)
        with Image.open(png) as im:
            items.append({"png": png, "rgba": png[:-4] + ".rgba", "w": im.size[0],
                          "h": im.size[1], "name": "%04d" % i})
    return {"folder": folder, "items": items}


# ---------------------------------------------------------------- running

def timed(cmd, stdout_json=False, env=None, shell=False):
    """Runs one command under /usr/bin/time: wall, CPU and peak memory."""
    memfile = os.path.join(OUT, ".time")
    full = ["/usr/bin/time", "-f", "%e %U %S %M", "-o", memfile]
    full += ["/bin/sh", "-c", cmd] if shell else cmd
    start = time.perf_counter()
    res = subprocess.run(full, capture_output=True, text=True, env=env)
    wall = time.perf_counter() - start
    rec = {"wall": wall, "ok": res.returncode == 0}
    try:
        with open(memfile) as f:
            fields = f.read().split()[-4:]
        rec["cpu"] = float(fields[1]) + float(fields[2])
        rec["peak_kb"] = int(fields[3])
    except (OSError, ValueError, IndexError):
        pass
    if res.returncode != 0:
        rec["stderr"] = res.stderr[-2000:]
    if stdout_json:
        rec["calls"] = [json.loads(line) for line in res.stdout.splitlines()
                        if line.startswith("{")]
    return rec


def quiet(cmd, shell=False):
    res = subprocess.run(cmd, capture_output=True, text=True, shell=shell)
    if res.returncode != 0:
        raise RuntimeError("%s failed: %s" % (cmd, res.stderr[-1000:]))


def sha256_of(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def output_hashes(out):
    """SHA-256 of each file an engine call wrote: a single output with any
    companion files (out.*), or every file of an output folder."""
    if out is None:
        return None
    if os.path.isdir(out):
        return {f: sha256_of(os.path.join(out, f)) for f in sorted(os.listdir(out))}
    folder, base = os.path.split(out)
    if not os.path.isdir(folder):
        return None
    names = sorted(f for f in os.listdir(folder) if f == base or f.startswith(base + "."))
    return {f: sha256_of(os.path.join(folder, f)) for f in names}


def identity_key(rec):
    """Which engine output a record holds: the same case name can stand for
    other inputs in quick and full mode, so the input is part of the key."""
    src = rec.get("src") or {}
    where = src.get("rgba") or src.get("folder") or ""
    # Relative to the checkout's bench/, so a results file taken in another
    # checkout of the project still matches.
    where = where.rpartition(os.sep + "bench" + os.sep)[2] if where else ""
    return "|".join([rec["group"], rec["case"], rec["tool"], where])


def identity_check(records, reference):
    """Differences between this run's outputs and a reference run's, and
    between thread counts within this run; each as a line of text."""
    problems = []
    mine = {}
    for r in records:
        if r.get("sha256") is not None:
            mine.setdefault(identity_key(r), {})[r["threads"]] = r["sha256"]
    for key, by_threads in sorted(mine.items()):
        first = next(iter(by_threads.values()))
        for threads, hashes in by_threads.items():
            if hashes != first:
                problems.append("%s: threads %s differ from threads %s" % (
                    key, threads, next(iter(by_threads))))
    compared = 0
    if reference is not None:
        theirs = {}
        for r in reference.get("runs", []):
            if r.get("sha256") is not None and r.get("threads") != "peer":
                theirs[(identity_key(r), r["threads"])] = r["sha256"]
        for key, by_threads in sorted(mine.items()):
            for threads, hashes in sorted(by_threads.items()):
                ref = theirs.get((key, threads))
                if ref is None:
                    continue
                compared += 1
                if ref != hashes:
                    changed = sorted(n for n in set(ref) | set(hashes)
                                     if ref.get(n) != hashes.get(n))
                    problems.append("%s threads %s: changed %s" % (
                        key, threads, ", ".join(changed[:8]) +
                        (" and %d more" % (len(changed) - 8) if len(changed) > 8 else "")))
        if compared == 0:
            problems.append("no engine output of this run is in the reference file")
    return problems, compared


def fsize(path):
    return os.path.getsize(path) if os.path.exists(path) else None


class Bench:
    def __init__(self, args):
        self.args = args
        self.driver = args.driver
        self.jobs = args.jobs
        self.records = []   # every run, scored later
        self.matches = []   # quality-matched peer settings
        self.nproc = os.cpu_count() or 1

    def add(self, **rec):
        self.records.append(rec)
        return rec

    # One engine call through the driver, with all pool threads and with one.
    def dorv(self, group, case, tool, argv, out, thread_counts):
        for threads in thread_counts:
            prefix = [] if threads == 0 else ["--threads", str(threads)]
            run = timed([self.driver] + prefix + argv, stdout_json=True)
            call = run["calls"][-1] if run.get("calls") else {}
            self.add(group=group, case=case["name"], tool=tool,
                     threads="all" if threads == 0 else str(threads), out=out,
                     bytes=call.get("bytes"), call=call, run=run,
                     score_it=(threads == 0), src=case,
                     sha256=output_hashes(out) if run["ok"] else None)

    def peer(self, group, case, tool, cmd, out, shell=False, score_it=True):
        if self.args.engine_only:
            return None
        run = timed(cmd, shell=shell)
        return self.add(group=group, case=case["name"], tool=tool, threads="peer", out=out,
                        bytes=fsize(out) if run["ok"] else None, run=run,
                        score_it=score_it and run["ok"], src=case)

    # ------------------------------------------------------------ stills
    def stills(self, cases):
        threads = [0, 1]
        for case in cases:
            log("still", case["name"], "%dx%d" % (case["w"], case["h"]))
            d = os.path.join(OUT, "stills", case["name"])
            os.makedirs(d, exist_ok=True)
            argv = lambda fmt, out: ["still", fmt, case["rgba"], str(case["w"]), str(case["h"]), out]
            for fmt in ("png", "webp", "gif"):
                out = os.path.join(d, "dorv." + fmt)
                self.dorv("still_" + fmt, case, "dorv", argv(fmt, out), out, threads)
            # PNG: lossless optimisers from the same source file.
            for tool, cmd in (("oxipng -o2", [OXIPNG, "-o2", "-q", "--out"]),
                              ("optipng -o2", ["optipng", "-o2", "-quiet", "-out"])):
                out = os.path.join(d, tool.split()[0] + ".png")
                if os.path.exists(out):
                    os.remove(out)
                self.peer("still_png", case, tool, cmd + [out, case["png"]], out)
            # WebP: the cwebp runs the engine's bake-off stands in for.
            for tool, opts in (("cwebp -q 75", ["-q", "75"]), ("cwebp -q 90", ["-q", "90"]),
                               ("cwebp -lossless", ["-lossless"])):
                out = os.path.join(d, tool.replace(" ", "_").replace("-", "") + ".webp")
                self.peer("still_webp", case, tool,
                          ["cwebp", "-quiet", "-mt"] + opts + [case["png"], "-o", out], out)
            # GIF peers at their defaults.
            out = os.path.join(d, "vips_default.gif")
            self.peer("still_gif", case, "vips gifsave", ["vips", "gifsave", case["png"], out], out)
            q = os.path.join(d, "pngquant_default.png")
            out = os.path.join(d, "pngquant_default.gif")
            self.peer("still_gif", case, "pngquant+gif",
                      "pngquant --force --output %s 256 %s && convert %s %s" % tuple(
                          map(shlex.quote, (q, case["png"], q, out))),
                      out, shell=True)

    # ------------------------------------------------------------ remap
    def remaps(self, cases):
        for case in cases:
            log("remap", case["name"], "%dx%d" % (case["w"], case["h"]))
            d = os.path.join(OUT, "remap", case["name"])
            os.makedirs(d, exist_ok=True)
            for dither in (0, 1):
                out = os.path.join(d, "dorv_d%d.rgba" % dither)
                for f in os.listdir(d):
                    if f.startswith(os.path.basename(out)):
                        os.remove(os.path.join(d, f))
                argv = ["remap", case["rgba"], str(case["w"]), str(case["h"]), "256",
                        str(dither), out]
                self.dorv("remap", case, "dorv remap" + (" dither" if dither else ""),
                          argv, out, [0, 1])
            for tool, opts in (("pngquant", []), ("pngquant --nofs", ["--nofs"])):
                out = os.path.join(d, tool.replace(" ", "_").replace("-", "") + ".png")
                self.peer("remap", case, tool,
                          ["pngquant", "--force"] + opts + ["--output", out, "256", case["png"]],
                          out)

    # ------------------------------------------------------------ animations
    def animations(self, cases):
        for case in cases:
            log("animation", case["name"], "%dx%d x %d" % (case["w"], case["h"], case["frames"]))
            d = os.path.join(OUT, "anim", case["name"])
            os.makedirs(d, exist_ok=True)
            out = os.path.join(d, "dorv.gif")
            self.dorv("anim", case, "dorv", ["anim", os.path.join(case["folder"], "frames.txt"),
                                            str(case["w"]), str(case["h"]), out], out, [0, 1])
            pngs = [os.path.join(case["folder"], "frame_%03d.png" % i)
                    for i in range(case["frames"])]
            fps = 100.0 / case["delays"][0]
            for q in (70, 90, 100):
                out = os.path.join(d, "gifski_q%d.gif" % q)
                self.peer("anim", case, "gifski -Q %d" % q,
                          [GIFSKI, "-q", "-Q", str(q), "-r", "%g" % fps, "-W", str(case["w"]),
                           "-H", str(case["h"]), "--no-sort", "-o", out] + pngs, out)
            pattern = os.path.join(case["folder"], "frame_%03d.png")
            for tool, graph in (
                    ("ffmpeg global palette",
                     "[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse"),
                    ("ffmpeg per-frame palette",
                     "[0:v]split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1")):
                out = os.path.join(d, tool.split()[1].replace("-", "") + ".gif")
                self.peer("anim", case, tool,
                          ["ffmpeg", "-y", "-v", "error", "-framerate", "%g" % fps, "-i", pattern,
                           "-filter_complex", graph, out], out)
            # The global-palette file squeezed by gifsicle (frame rectangles,
            # transparency), timed as the whole pipeline.
            out = os.path.join(d, "ffmpeg_gifsicle.gif")
            self.peer("anim", case, "ffmpeg global + gifsicle -O3",
                      "ffmpeg -y -v error -framerate %g -i %s -filter_complex '%s' %s.tmp.gif && "
                      "gifsicle -O3 -o %s %s.tmp.gif" % (
                          fps, shlex.quote(pattern),
                          "[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse",
                          shlex.quote(out), shlex.quote(out), shlex.quote(out)), out, shell=True)
            out = os.path.join(d, "vips.gif")
            self.peer("anim", case, "vips gifsave",
                      ["vips", "gifsave", os.path.join(case["folder"], "frames.tif") + "[n=-1]",
                       out], out)

    # ------------------------------------------------------------ batch
    def batch(self, batch):
        items = batch["items"]
        log("batch of", len(items), "tiny PNGs")
        d = os.path.join(OUT, "batch")
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(os.path.join(d, "dorv"))
        listfile = os.path.join(d, "list.txt")
        with open(listfile, "w") as f:
            for it in items:
                f.write("%s %d %d %s.png\n" % (it["rgba"], it["w"], it["h"], it["name"]))
        case = {"name": "pidgin_%d" % len(items), "folder": batch["folder"]}
        # One thread first: the all-threads run is the one left for the
        # losslessness check below.
        for threads in (1, 0):
            out = os.path.join(d, "dorv" if threads == 0 else "dorv_t%d" % threads)
            os.makedirs(out, exist_ok=True)
            prefix = [] if threads == 0 else ["--threads", str(threads)]
            run = timed([self.driver] + prefix + ["batch", "png", listfile, out],
                        stdout_json=True)
            calls = run.get("calls") or [{}]
            rec = self.add(group="batch", case=case["name"],
                           tool="dorv (one process, %s at once)" % calls[-1].get("at_once", "?"),
                           threads="all" if threads == 0 else str(threads), out=out, run=run,
                           score_it=False, src=case, bytes=dir_bytes(out),
                           sha256=output_hashes(out) if run["ok"] else None)
        if self.args.engine_only:
            return
        for tool, per_file in (("oxipng -o2", "%s -o2 -q" % shlex.quote(OXIPNG)),
                               ("optipng -o2", "optipng -o2 -quiet"),
                               ("pngquant", "pngquant --force --ext .png")):
            sub = os.path.join(d, tool.split()[0])
            shutil.copytree(os.path.dirname(items[0]["png"]), sub,
                            ignore=shutil.ignore_patterns("*.rgba"))
            cmd = "find %s -name '*.png' -print0 | xargs -0 -n 1 -P %d %s" % (
                shlex.quote(sub), self.nproc, per_file)
            run = timed(cmd, shell=True)
            self.add(group="batch", case=case["name"], tool=tool + " (xargs -P%d)" % self.nproc,
                     threads="peer", out=sub, run=run, score_it=False, src=case,
                     bytes=dir_bytes(sub))
        # Losslessness of the engine's batch: exact pixels where alpha > 0.
        lossy = 0
        for it in items:
            a = score.load_rgba(it["png"])
            b = score.load_rgba(os.path.join(d, "dorv", it["name"] + ".png"))
            visible = a[..., 3] > 0
            if a.shape != b.shape or not (a[..., 3] == b[..., 3]).all() or \
                    not (a[visible] == b[visible]).all():
                lossy += 1
        rec["changed_files"] = lossy
        rec["source_bytes"] = sum(os.path.getsize(it["png"]) for it in items)


def dir_bytes(folder):
    return sum(os.path.getsize(os.path.join(folder, f)) for f in os.listdir(folder)
               if f.endswith(".png"))


# ---------------------------------------------------------------- scoring

def decoded(rec):
    """The output of a record as RGBA pixels."""
    out = rec["out"]
    if out.endswith(".rgba"):
        src = rec["src"]
        return np.fromfile(out, dtype=np.uint8).reshape(src["h"], src["w"], 4)
    return score.load_rgba(out)


def score_record(rec, butteraugli):
    try:
        if rec["group"] == "anim":
            case = rec["src"]
            frames = [np.fromfile(os.path.join(case["folder"], "frame_%03d.rgba" % i),
                                  dtype=np.uint8).reshape(case["h"], case["w"], 4)
                      for i in range(case["frames"])]
            return score.score_animation(frames, case["delays"], rec["out"])
        src = score.load_rgba(rec["src"]["png"])
        return score.score_pair(src, decoded(rec), butteraugli)
    except Exception as e:  # a broken output is a result, not a crash
        return {"error": repr(e)}


def p95_of(src_png, out_path):
    try:
        return score.p95_only(src_png, out_path)
    except Exception:
        return None


# A knob setting of a peer: encode into `out` (untimed), return its p95.
# pngquant's file reaches GIF through ImageMagick.
def peer_point(kind, case, knob, d):
    src = case["png"]
    if kind == "cwebp":
        out = os.path.join(d, "match_cwebp_q%d.webp" % knob)
        quiet(["cwebp", "-quiet", "-q", str(knob), src, "-o", out])
    elif kind.startswith("vips"):
        dither = "0" if kind == "vips_nodither" else "1"
        out = os.path.join(d, "match_%s_b%d.gif" % (kind, knob))
        quiet(["vips", "gifsave", src, out, "--bitdepth", str(knob), "--dither", dither])
    else:
        nofs = kind == "pngquant_nofs"
        q = os.path.join(d, "match_%s_%d.png" % (kind, knob))
        out = q[:-4] + ".gif"
        quiet(["pngquant", "--force"] + (["--nofs"] if nofs else []) +
              ["--output", q, str(knob), src])
        quiet(["convert", q, out])
    return {"knob": knob, "out": out, "bytes": os.path.getsize(out), "p95": p95_of(src, out)}


def bisect_peer(kind, case, knobs, target, d):
    """The smallest-file setting (knobs run from best to worst quality) whose
    p95 is at most MATCH x target, assuming p95 grows along the knobs."""
    tried = {}

    def at(i):
        if i not in tried:
            tried[i] = peer_point(kind, case, knobs[i], d)
        return tried[i]

    limit = target * MATCH
    if at(0)["p95"] is None or at(0)["p95"] > limit:
        best, reached = at(0), False
    else:
        lo, hi = 0, len(knobs) - 1
        while lo < hi:
            mid = (lo + hi + 1) // 2
            p = at(mid)["p95"]
            if p is not None and p <= limit:
                lo = mid
            else:
                hi = mid - 1
        best, reached = at(lo), True
    matched = reached and best["p95"] >= target / MATCH
    return {"kind": kind, "case": case["name"], "target_p95": target, "reached": reached,
            "matched": matched, "tries": len(tried), **best}


# ---------------------------------------------------------------- report

def ratio(a, b):
    return None if not a or not b else a / b


def fmt(v, digits=2):
    if v is None:
        return "–"
    if isinstance(v, float):
        return ("%." + str(digits) + "f") % v
    return str(v)


def write_report(bench, extra, started, quick, stem):
    # SHA-256 per engine output and thread count, for later --same-as runs.
    recs = bench.records
    by = {}
    for r in recs:
        by[(r["group"], r["case"], r["tool"], r["threads"])] = r

    def wall(r):
        call = r.get("call") or {}
        if "wall" in call:
            return call["wall"]
        if "solve" in call and "index" in call:
            return call.get("wall")
        return r["run"].get("wall")

    lines = ["# Dorv engine benchmark", "",
             "Run %s, %s mode, %d cores, %.0f s." % (started, "quick" if quick else "full",
                                                    bench.nproc, time.time() - extra["t0"]),
             "Ratios are Dorv ÷ peer (below 1 is better for Dorv on bytes and time).",
             "Quality: full-pixel CIEDE2000 p95 and mean, mean after a σ = 1 px blur in"
             " linear light, butteraugli 3-norm (stills up to 4 MP). Time: the engine call"
             " itself for Dorv, the whole process for peers; peak memory of every process.", ""]
    intro = len(lines)

    def table(title, header, rows):
        lines.append("## " + title)
        lines.append("")
        lines.append("| " + " | ".join(header) + " |")
        lines.append("|" + "---|" * len(header))
        for row in rows:
            lines.append("| " + " | ".join(fmt(c) if not isinstance(c, str) else c
                                           for c in row) + " |")
        lines.append("")

    def q(r, key):
        return (r.get("score") or {}).get(key) if r else None

    # Targets, one row per case and claim.
    summary = []
    # Stills.
    still_rows = []
    for r in recs:
        if not r["group"].startswith("still_") or r["tool"] != "dorv" or r["threads"] != "all":
            continue
        one = by.get((r["group"], r["case"], "dorv", "1"))
        still_rows.append([r["case"], r["group"][6:], (r.get("call") or {}).get("mode", "status %s" % (r.get("call") or {}).get("status")),
                           r.get("bytes"), q(r, "p95"), q(r, "mean"), q(r, "blur_mean"),
                           q(r, "butteraugli"), wall(r), wall(one) if one else None,
                           r["run"].get("peak_kb")])
    table("Dorv stills", ["case", "format", "winner", "bytes", "p95", "mean", "blur mean",
                          "butteraugli", "wall s (all)", "wall s (1 thread)", "peak KB"],
          still_rows)

    peer_rows = []
    for r in recs:
        if r["threads"] != "peer" or not r["group"].startswith("still_"):
            continue
        d = by.get((r["group"], r["case"], "dorv", "all"))
        peer_rows.append([r["case"], r["tool"], r.get("bytes"), q(r, "p95"), q(r, "mean"),
                          q(r, "blur_mean"), q(r, "butteraugli"), r["run"].get("wall"),
                          r["run"].get("peak_kb"), ratio(d.get("bytes") if d else None,
                                                         r.get("bytes")),
                          ratio(wall(d) if d else None, r["run"].get("wall"))])
    table("Peers on stills (default settings)",
          ["case", "peer", "bytes", "p95", "mean", "blur mean", "butteraugli", "wall s",
           "peak KB", "bytes ratio", "time ratio"], peer_rows)

    match_rows = []
    for m in bench.matches:
        fmtname = "webp" if m["kind"] == "cwebp" else "gif"
        d = by.get(("still_" + fmtname, m["case"], "dorv", "all"))
        match_rows.append([m["case"], m["kind"], str(m["knob"]), m["tries"], m["target_p95"],
                           m["p95"], "yes" if m["matched"] else ("reached" if m["reached"]
                                                                 else "no"),
                           m["bytes"], d.get("bytes") if d else None,
                           ratio(d.get("bytes") if d else None, m["bytes"])])
    table("Peers at Dorv's quality (bisected knob, p95 within 3 %)",
          ["case", "peer", "knob", "tries", "Dorv p95", "peer p95", "matched", "peer bytes",
           "Dorv bytes", "bytes ratio"], match_rows)

    # Targets for stills.
    for r in recs:
        if r["group"] == "still_png" and r["tool"] == "dorv" and r["threads"] == "all":
            ox = by.get(("still_png", r["case"], "oxipng -o2", "peer"))
            if ox and ox.get("bytes") and r.get("bytes"):
                br = r["bytes"] / ox["bytes"]
                tr = ratio(wall(r), ox["run"].get("wall"))
                summary.append(["PNG ≤ 1.01 × oxipng -o2 bytes, no more time", r["case"],
                                "bytes %.3f, time %s" % (br, fmt(tr)),
                                "met" if br <= 1.01 and tr is not None and tr <= 1 else "short"])
        if r["group"] == "still_gif" and r["tool"] == "dorv" and r["threads"] == "all":
            m = [x for x in bench.matches if x["case"] == r["case"] and x["kind"].startswith("vips")
                 and x["reached"]]
            if m and r.get("bytes"):
                best = min(m, key=lambda x: x["bytes"])
                br = r["bytes"] / best["bytes"]
                summary.append(["GIF ≤ vips gifsave bytes at equal p95", r["case"],
                                "bytes %.3f (%s)" % (br, best["kind"]),
                                "met" if br <= 1 else "short"])
            elif r.get("bytes"):
                # vips at its best setting is still less faithful than Dorv.
                m = [x for x in bench.matches if x["case"] == r["case"]
                     and x["kind"].startswith("vips")]
                best = min(m, key=lambda x: x["p95"] if x["p95"] is not None else 1e9) \
                    if m else None
                figure = "vips cannot reach Dorv's p95"
                verdict = "n/a"
                if best:
                    br = r["bytes"] / best["bytes"]
                    figure += " (its best %s vs %s), bytes %.3f there" % (
                        fmt(best["p95"]), fmt(q(r, "p95")), br)
                    verdict = "met" if br <= 1 else "n/a"
                summary.append(["GIF ≤ vips gifsave bytes at equal p95", r["case"], figure,
                                verdict])
        if r["group"] == "still_webp" and r["tool"] == "dorv" and r["threads"] == "all":
            cands = [x for x in bench.matches if x["case"] == r["case"] and x["kind"] == "cwebp"
                     and x["reached"]]
            ll = by.get(("still_webp", r["case"], "cwebp -lossless", "peer"))
            if ll and ll.get("bytes") and q(ll, "p95") is not None and r.get("score") and \
                    q(ll, "p95") <= q(r, "p95") * MATCH:
                cands.append({"bytes": ll["bytes"], "kind": "lossless"})
            if cands and r.get("bytes"):
                best = min(cands, key=lambda x: x["bytes"])
                br = r["bytes"] / best["bytes"]
                times = [by.get(("still_webp", r["case"], t, "peer")) for t in
                         ("cwebp -q 75", "cwebp -q 90", "cwebp -lossless")]
                tsum = sum(t["run"]["wall"] for t in times if t)
                summary.append(["WebP ≤ best single cwebp setting at equal p95", r["case"],
                                "bytes %.3f (%s), time vs 3 cwebp runs %s" % (
                                    br, best["kind"], fmt(ratio(wall(r), tsum))),
                                "met" if br <= 1 else "short"])

    # Remap.
    remap_rows = []
    for r in recs:
        if r["group"] != "remap":
            continue
        call = r.get("call") or {}
        remap_rows.append([r["case"], "%dx%d" % (r["src"]["w"], r["src"]["h"]), r["tool"],
                           r["threads"], q(r, "p95"), q(r, "mean"), q(r, "blur_mean"),
                           (call.get("solve") or {}).get("wall"),
                           (call.get("index") or {}).get("wall"),
                           call.get("wall", r["run"].get("wall")), r["run"].get("peak_kb")])
        if r["tool"].startswith("dorv") and r["threads"] == "all":
            dithered = "dither" in r["tool"]
            peer_tool = "pngquant" if dithered else "pngquant --nofs"
            limit = 0.25 if dithered else 0.15
            peer = by.get(("remap", r["case"], peer_tool, "peer"))
            if peer and call.get("wall"):
                tr = call["wall"] / peer["run"]["wall"]
                pq = q(peer, "p95")
                dq = q(r, "p95")
                ok = tr <= limit and dq is not None and pq is not None and dq <= pq
                summary.append(["remap ≤ %.2f × %s time at ≤ its p95" % (limit, peer_tool),
                                r["case"] + " " + r["tool"],
                                "time %.3f, p95 %s vs %s" % (tr, fmt(dq), fmt(pq)),
                                "met" if ok else "short"])
    table("Palette solve + remap (256 colours)",
          ["case", "size", "tool", "threads", "p95", "mean", "blur mean", "solve s", "index s",
           "wall s", "peak KB"], remap_rows)

    # Animations.
    anim_rows = []
    for r in recs:
        if r["group"] != "anim":
            continue
        d = by.get(("anim", r["case"], "dorv", "all"))
        anim_rows.append([r["case"], r["tool"], r["threads"], r.get("bytes"), q(r, "p95"),
                          q(r, "mean"), q(r, "blur_mean"),
                          (r.get("call") or {}).get("wall", r["run"].get("wall")),
                          r["run"].get("peak_kb"),
                          ratio(d.get("bytes") if d else None, r.get("bytes")),
                          ratio(wall(d) if d else None, r["run"].get("wall"))
                          if r["threads"] == "peer" else None])
        if r["tool"] == "dorv" and r["threads"] == "all" and r.get("bytes"):
            gs = [by.get(("anim", r["case"], "gifski -Q %d" % qq, "peer")) for qq in (70, 90, 100)]
            gs = [g for g in gs if g and g.get("bytes") and q(g, "p95") is not None]
            dq = q(r, "p95")
            if gs and dq is not None:
                # The gifski file of the nearest p95 not better than Dorv's.
                at_least = [g for g in gs if q(g, "p95") <= dq * MATCH] or gs
                g = min(at_least, key=lambda g: g["bytes"]) if at_least is not gs else \
                    min(gs, key=lambda g: q(g, "p95"))
                br = r["bytes"] / g["bytes"]
                tr = ratio(wall(r), g["run"]["wall"])
                summary.append(["animated GIF ≤ gifski bytes at equal p95, no more time",
                                r["case"], "bytes %.3f vs %s (p95 %s vs %s), time %s"
                                % (br, g["tool"], fmt(dq), fmt(q(g, "p95")), fmt(tr)),
                                "met" if br <= 1 and tr is not None and tr <= 1 and
                                q(g, "p95") >= dq / MATCH else "short"])
            if r["case"] == "screen_40":
                ff = by.get(("anim", r["case"], "ffmpeg global palette", "peer"))
                if ff and ff.get("bytes"):
                    summary.append(["screen recording does not blow up (vs ffmpeg global)",
                                    r["case"], "bytes %.3f" % (r["bytes"] / ff["bytes"]),
                                    "met" if r["bytes"] <= 2 * ff["bytes"] else "short"])
    table("Animated GIF", ["case", "tool", "threads", "bytes", "p95", "mean", "blur mean",
                           "wall s", "peak KB", "bytes ratio", "time ratio"], anim_rows)

    batch_rows = []
    for r in recs:
        if r["group"] == "batch":
            batch_rows.append([r["case"], r["tool"], r["threads"], r.get("bytes"),
                               r["run"].get("wall"),
                               r["run"].get("cpu"), r["run"].get("peak_kb"),
                               r.get("changed_files", "")])
    table("Batch of tiny PNGs", ["case", "tool", "threads", "total bytes", "wall s", "CPU s", "peak KB",
                                 "files not lossless"], batch_rows)

    head = ["## Targets", "", "| target | case | figure | verdict |", "|---|---|---|---|"]
    head += ["| " + " | ".join(s) + " |" for s in summary] + [""]
    problems, compared = extra["identity"]
    head += ["## Output identity", ""]
    if extra.get("same_as"):
        head.append("Against %s: %d engine outputs compared, %d differences." % (
            extra["same_as"], compared, len(problems)))
    else:
        head.append("No reference file given; %d differences between thread counts." %
                    len(problems))
    head += ["- " + p for p in problems] + [""]
    lines[intro:intro] = head
    os.makedirs(RESULTS, exist_ok=True)
    with open(os.path.join(RESULTS, stem + ".md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    for r in recs:
        r["src"] = {k: v for k, v in r["src"].items() if k != "delays"}
    with open(os.path.join(RESULTS, stem + ".json"), "w") as f:
        json.dump({"started": started, "mode": "quick" if quick else "full",
                   "cores": bench.nproc, "versions": extra["versions"], "targets": summary,
                   "engine_only": bench.args.engine_only,
                   "identity": {"same_as": extra.get("same_as"), "compared": compared,
                                "problems": problems},
                   "runs": recs, "matches": bench.matches}, f, indent=1, default=str)


# ---------------------------------------------------------------- main

def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--quick", action="store_true", help="the few-minute subset")
    ap.add_argument("--driver", required=True, help="path of dorv_bench_driver")
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1),
                    help="parallel untimed work (bisection, scoring)")
    ap.add_argument("--only", help="comma-separated subset of stills,remap,anim,batch; "
                    "results go to only-SUBSET.md and .json beside latest")
    ap.add_argument("--same-as", metavar="FILE",
                    help="results file of an earlier run: fail on any changed engine output")
    ap.add_argument("--engine-only", action="store_true",
                    help="engine calls only (no peers, no scoring): results go to "
                    "engine-only[-SUBSET].md and .json")
    ap.add_argument("--out", help="folder for the outputs (default bench/corpus/out), so "
                    "two runs can go side by side")
    args = ap.parse_args()
    if args.out:
        global OUT
        OUT = os.path.abspath(args.out)
    reference = None
    if args.same_as:
        with open(args.same_as) as f:
            reference = json.load(f)
    groups = set(args.only.split(",")) if args.only else {"stills", "remap", "anim", "batch"}
    t0 = time.time()
    started = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    if not args.engine_only:
        install_peers()
    os.makedirs(OUT, exist_ok=True)

    log("preparing corpus")
    still_specs = STILLS_QUICK if args.quick else STILLS_FULL
    remap_specs = REMAP_QUICK if args.quick else REMAP_FULL
    if "stills" not in groups:
        still_specs = []
    if "remap" not in groups:
        remap_specs = []
    with cf.ThreadPoolExecutor(args.jobs) as pool:
        stills = list(pool.map(lambda s: prepare_still(*s), still_specs))
        remaps = list(pool.map(lambda s: prepare_still(
            s[0] + ("_%dx%d" % s[2] if s[2] else ""), s[1], s[2]), remap_specs))
        for r, s in zip(remaps, remap_specs):
            r["name"] = s[0]
    anims = prepare_animations(args.quick) if "anim" in groups else []
    batch = prepare_batch(args.quick) if "batch" in groups else None

    bench = Bench(args)
    log("timed runs, one at a time")
    bench.stills(stills)
    bench.remaps(remaps)
    bench.animations(anims)
    if batch:
        bench.batch(batch)

    if not args.engine_only:
        score_and_match(bench, stills, args)
    stem = "only-" + "-".join(sorted(groups)) if args.only else "latest"
    if args.engine_only:
        stem = "engine-only" + ("-quick" if args.quick else "") + \
            ("-" + "-".join(sorted(groups)) if args.only else "")
    identity = identity_check(bench.records, reference)
    write_report(bench, {"t0": t0, "versions": versions(), "identity": identity,
                         "same_as": args.same_as}, started, args.quick, stem)
    log("wrote", os.path.join(RESULTS, stem + ".md"), "in %.0f s" % (time.time() - t0))
    problems, compared = identity
    if reference is not None:
        log("identity: %d engine outputs compared with %s" % (compared, args.same_as))
    for p in problems:
        log("IDENTITY FAILURE:", p)
    if problems:
        log("IDENTITY CHECK FAILED: %d difference(s)" % len(problems))
        sys.exit(1)


def score_and_match(bench, stills, args):
    log("quality bisection of the peers and scoring, %d jobs" % args.jobs)
    # Images above 4 MP take gigabytes to score: fewer of them at once.
    with cf.ProcessPoolExecutor(args.jobs) as small, \
            cf.ProcessPoolExecutor(max(1, min(4, args.jobs // 2))) as large:
        procs = None
        scored = {}
        # Dorv's outputs go first: their p95 are the bisection targets.
        order = sorted(range(len(bench.records)),
                       key=lambda i: bench.records[i]["tool"] != "dorv")
        for i in order:
            r = bench.records[i]
            if r.get("score_it") and r.get("out") and os.path.exists(r["out"]):
                big = r["src"].get("w", 0) * r["src"].get("h", 0) > 4_200_000
                procs = large if big else small
                scored[i] = procs.submit(score_record, r, r["group"].startswith("still_")
                                         and not big)
        targets = {}
        for i, fut in scored.items():
            r = bench.records[i]
            if r["tool"] == "dorv" and r["group"] in ("still_gif", "still_webp"):
                targets[(r["group"], r["case"])] = fut.result().get("p95")
        bisections = []
        for case in stills:
            d = os.path.join(OUT, "stills", case["name"])
            procs = large if case["w"] * case["h"] > 4_200_000 else small
            gif_t = targets.get(("still_gif", case["name"]))
            webp_t = targets.get(("still_webp", case["name"]))
            if webp_t is not None:
                bisections.append(procs.submit(bisect_peer, "cwebp", case,
                                               list(range(100, -1, -1)), webp_t, d))
            if gif_t is not None:
                # Above 4 MP only the peers' default (dithered) series.
                big = case["w"] * case["h"] > 4_200_000
                for kind in ("vips",) if big else ("vips", "vips_nodither"):
                    bisections.append(procs.submit(bisect_peer, kind, case,
                                                   list(range(8, 0, -1)), gif_t, d))
                for kind in ("pngquant",) if big else ("pngquant", "pngquant_nofs"):
                    bisections.append(procs.submit(bisect_peer, kind, case,
                                                   list(range(256, 1, -1)), gif_t, d))
        for i, fut in scored.items():
            bench.records[i]["score"] = fut.result()
        for fut in bisections:
            try:
                bench.matches.append(fut.result())
            except Exception as e:
                log("bisection failed:", repr(e))


if __name__ == "__main__":
    main()
