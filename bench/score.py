# SPDX-License-Identifier: MIT
"""Full-pixel fidelity scorer of the benchmark, independent of the engine.

Every pixel counts (the engine's own score samples). CIEDE2000 comes from
scikit-image's Lab conversion and colour difference. Images with alpha are
composited over black and over white, and both composites count, so a colour
hidden under alpha 0 never matters while a wrong alpha always does.
"""
import os
import subprocess
import tempfile

import numpy as np
from PIL import Image
from skimage.color import deltaE_ciede2000, rgb2lab

CHUNK = 1 << 20  # pixels per Lab conversion, to bound memory


def load_rgba(path):
    """First frame of any image PIL reads, as H x W x 4 uint8."""
    with Image.open(path) as im:
        return np.asarray(im.convert("RGBA"))


def gif_frames(path):
    """The composed frames of an animated GIF with their durations in ms."""
    frames, durations = [], []
    with Image.open(path) as im:
        for i in range(getattr(im, "n_frames", 1)):
            im.seek(i)
            frames.append(np.asarray(im.convert("RGBA")))
            durations.append(im.info.get("duration", 100) or 100)
    return frames, durations


def composites(rgba, both=False):
    """Float RGB in 0..1 of the image: the image itself when opaque and not
    `both`, else its composites over black and over white."""
    rgb = rgba[..., :3].astype(np.float32) / 255.0
    if not both and (rgba[..., 3] == 255).all():
        return [rgb]
    alpha = rgba[..., 3:4].astype(np.float32) / 255.0
    return [rgb * alpha, rgb * alpha + (1.0 - alpha)]


def _delta_e(a, b):
    """CIEDE2000 of two float RGB arrays of one shape, flattened."""
    a = a.reshape(-1, 3)
    b = b.reshape(-1, 3)
    out = np.empty(a.shape[0], dtype=np.float32)
    for s in range(0, a.shape[0], CHUNK):
        la = rgb2lab(a[s:s + CHUNK].astype(np.float64)[None])[0]
        lb = rgb2lab(b[s:s + CHUNK].astype(np.float64)[None])[0]
        out[s:s + CHUNK] = deltaE_ciede2000(la, lb)
    return out


def _srgb_to_linear(v):
    return np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4).astype(np.float32)


def _linear_to_srgb(v):
    v = np.clip(v, 0.0, 1.0)
    return np.where(v <= 0.0031308, v * 12.92, 1.055 * v ** (1 / 2.4) - 0.055).astype(np.float32)


def _blur(rgb, sigma=1.0):
    """Separable Gaussian blur of an H x W x 3 array, edges mirrored."""
    radius = int(3 * sigma + 0.5)
    x = np.arange(-radius, radius + 1, dtype=np.float32)
    kernel = np.exp(-x * x / (2 * sigma * sigma))
    kernel /= kernel.sum()
    out = rgb
    for axis in (0, 1):
        pad = [(0, 0)] * 3
        pad[axis] = (radius, radius)
        padded = np.pad(out, pad, mode="reflect" if out.shape[axis] > radius else "edge")
        acc = np.zeros_like(out)
        n = out.shape[axis]
        for i, k in enumerate(kernel):
            window = padded[i:i + n] if axis == 0 else padded[:, i:i + n]
            acc += k * window
        out = acc
    return out


def _blurred(rgb):
    return _linear_to_srgb(_blur(_srgb_to_linear(rgb)))


def butteraugli(src_rgba, out_rgba):
    """Butteraugli 3-norm over the composite on white, or None when
    butteraugli_main is missing or fails."""
    tool = "/usr/bin/butteraugli_main"
    if not os.path.exists(tool):
        return None
    with tempfile.TemporaryDirectory() as tmp:
        paths = []
        for name, px in (("a.png", src_rgba), ("b.png", out_rgba)):
            rgb = composites(px)[-1]
            Image.fromarray(np.round(rgb * 255).astype(np.uint8)).save(
                os.path.join(tmp, name), compress_level=1)
            paths.append(os.path.join(tmp, name))
        try:
            res = subprocess.run([tool, paths[0], paths[1], "--pnorm", "3"],
                                 capture_output=True, text=True, timeout=600)
        except subprocess.TimeoutExpired:
            return None
        for line in res.stdout.splitlines():
            if "3-norm" in line:
                return float(line.split(":")[-1])
    return None


def score_pair(src_rgba, out_rgba, with_butteraugli=False):
    """Scores of an output against its source, both H x W x 4 uint8."""
    if src_rgba.shape != out_rgba.shape:
        return {"error": "size %s vs %s" % (src_rgba.shape, out_rgba.shape)}
    both = not ((src_rgba[..., 3] == 255).all() and (out_rgba[..., 3] == 255).all())
    a = composites(src_rgba, both)
    b = composites(out_rgba, both)
    de = np.concatenate([_delta_e(x, y) for x, y in zip(a, b)])
    blur = np.concatenate([_delta_e(_blurred(x), _blurred(y)) for x, y in zip(a, b)])
    result = {
        "p95": float(np.percentile(de, 95)),
        "mean": float(de.mean()),
        "blur_mean": float(blur.mean()),
    }
    if with_butteraugli:
        result["butteraugli"] = butteraugli(src_rgba, out_rgba)
    return result


def score_files(src_path, out_path, with_butteraugli=False):
    return score_pair(load_rgba(src_path), load_rgba(out_path), with_butteraugli)


_lab_cache = {}
_opaque_cache = {}


def _source_lab(src_path, both):
    key = (src_path, both)
    if key not in _lab_cache:
        if len(_lab_cache) >= 2:
            _lab_cache.pop(next(iter(_lab_cache)))
        _lab_cache[key] = [_lab(c) for c in composites(load_rgba(src_path), both)]
    return _lab_cache[key]


def _lab(rgb):
    flat = rgb.reshape(-1, 3)
    out = np.empty(flat.shape, dtype=np.float32)
    for s in range(0, flat.shape[0], CHUNK):
        out[s:s + CHUNK] = rgb2lab(flat[s:s + CHUNK].astype(np.float64)[None])[0]
    return out


def p95_only(src_path, out_path):
    """The CIEDE2000 p95 alone, for the many tries of a quality bisection;
    the source's Lab values are kept between calls."""
    out = load_rgba(out_path)
    if src_path not in _opaque_cache:
        _opaque_cache[src_path] = bool((load_rgba(src_path)[..., 3] == 255).all())
    both = not (_opaque_cache[src_path] and (out[..., 3] == 255).all())
    la = _source_lab(src_path, both)
    lb = [_lab(c) for c in composites(out, both)]
    de = []
    for x, y in zip(la, lb):
        for s in range(0, x.shape[0], CHUNK):
            de.append(deltaE_ciede2000(x[s:s + CHUNK].astype(np.float64),
                                       y[s:s + CHUNK].astype(np.float64)).astype(np.float32))
    return float(np.percentile(np.concatenate(de), 95))


def score_animation(src_frames, src_delays_cs, out_path):
    """Scores an animated GIF against its source frames over the source's
    timeline: each source frame is compared with the output frame shown at
    its start, so merged or dropped frames are judged by what a viewer sees."""
    frames, durations = gif_frames(out_path)
    # Tools that write their own frame rate are judged on the source's
    # timeline stretched to the same total length.
    stretch = sum(src_delays_cs) / (sum(durations) / 10.0)
    starts = np.cumsum([0] + [d / 10.0 * stretch for d in durations[:-1]])
    t = 0.0
    de_all, blur_all = [], []
    for src, delay in zip(src_frames, src_delays_cs):
        k = int(np.searchsorted(starts, t + 1e-6, side="right")) - 1
        out = frames[max(0, min(k, len(frames) - 1))]
        if out.shape != src.shape:
            return {"error": "size %s vs %s" % (src.shape, out.shape)}
        # Holes an output leaves (alpha 0) show the white page behind.
        a, b = composites(src)[-1], composites(out)[-1]
        de_all.append(_delta_e(a, b))
        blur_all.append(_delta_e(_blurred(a), _blurred(b)))
        t += delay
    de = np.concatenate(de_all)
    blur = np.concatenate(blur_all)
    return {"p95": float(np.percentile(de, 95)), "mean": float(de.mean()),
            "blur_mean": float(blur.mean()), "frames_out": len(frames)}
