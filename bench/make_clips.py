#!/usr/bin/env python3
"""Makes the clips of the detection benchmark (bench_detection).

Each clip is a folder of JPEG files (quality 80, as an MJPEG camera sends them)
with:
  clip.txt   width, height, fps, frame count, the watched rectangle (pixels)
             and the generator's fingerprint
  times.txt  one capture time a line, in seconds
  truth.txt  one motion episode a line: "start end" in seconds, from the
             first to the last frame in which a walker or its shadow reaches
             into the watched rectangle; "#" lines tell what else happens
             (light switched, camera shaking)

What the camera sees is rendered before the sensor: a static scene, walkers
drawn over it with swinging legs and arms, a shadow and textured clothes,
then the light (mains flicker of about +-2 %, a lamp switched on), a shaking
camera, the sensor's noise (sigma 2 in the dark to 4 in the light, per
channel) and the JPEG compression.

A folder whose clip.txt carries this file's fingerprint is kept; anything
else in the output folder is left alone. Run: make_clips.py OUTPUT_DIR
"""
import argparse
import hashlib
import math
import os
import shutil
import sys

import cv2
import numpy as np

JPEG_QUALITY = 80
# A walker is inside the rectangle from this many pixels of its figure or
# its shadow on (a pixel partly covered counts in part).
INSIDE_PIXELS = 2.0
SHADOW_DEPTH = 0.35
SUPERSAMPLE = 3


def fingerprint():
    with open(__file__, "rb") as f:
        return hashlib.sha1(f.read()).hexdigest()[:12]


def watched_rect(w, h):
    # The middle 60 %, at even pixels, so the program's half-size source view
    # maps back onto exactly this rectangle.
    def even(v):
        return int(round(v / 2.0)) * 2
    return even(w * 0.2), even(h * 0.2), even(w * 0.8), even(h * 0.8)


# ---- scenes (BGR radiance, float32, 0..255) ----

def smooth_noise(rng, h, w, scale, sigma=1.0):
    """Noise of a given grain size: random values on a coarse grid, enlarged."""
    gh, gw = max(2, h // scale + 2), max(2, w // scale + 2)
    coarse = rng.normal(0.0, sigma, (gh, gw)).astype(np.float32)
    return cv2.resize(coarse, (w, h), interpolation=cv2.INTER_CUBIC)


def vignette(h, w, strength=0.22):
    y, x = np.mgrid[0:h, 0:w].astype(np.float32)
    r2 = ((x - w / 2) / (w / 2)) ** 2 + ((y - h / 2) / (h / 2)) ** 2
    return (1.0 - strength * r2 / 2.0)[..., None]


def pavement(rng, w, h):
    img = np.empty((h, w, 3), np.float32)
    wall = int(h * 0.27)
    # The wall: bricks with lighter mortar.
    img[:wall] = (88, 100, 138)
    bw, bh = max(16, w // 13), max(8, h // 30)
    for row, y in enumerate(range(0, wall, bh)):
        off = (bw // 2) * (row % 2)
        for x in range(-off, w, bw):
            tint = rng.normal(0, 9)
            img[y:y + bh, max(x, 0):x + bw] += tint
            img[y:y + 2, max(x, 0):x + bw] = (150, 155, 160)
            img[y:y + bh, max(x, 0):max(x, 0) + 2] = (150, 155, 160)
    # The pavement: slabs with dark joints, each a little different.
    img[wall:] = (120, 124, 127)
    s = max(24, w // 14)
    for y in range(wall, h, s):
        for x in range(0, w, s):
            img[y:y + s, x:x + s] += rng.normal(0, 7)
    for y in range(wall, h, s):
        img[y:y + 2] -= 38
    for x in range(0, w, s):
        img[wall:, x:x + 2] -= 38
    # A kerb, a bench and a lamp post: edges that a shaking camera shows up.
    kerb = int(h * 0.86)
    img[kerb:kerb + max(3, h // 80)] = (170, 172, 175)
    bx, by = int(w * 0.62), int(h * 0.47)
    img[by:by + h // 22, bx:bx + w // 6] = (45, 60, 80)
    img[by + h // 22:by + h // 11, bx + 4:bx + 10] = (30, 32, 35)
    img[by + h // 22:by + h // 11, bx + w // 6 - 10:bx + w // 6 - 4] = (30, 32, 35)
    px = int(w * 0.33)
    img[int(h * 0.05):int(h * 0.62), px:px + max(4, w // 110)] = (38, 40, 42)
    # Grain and stains of the stone.
    grain = cv2.GaussianBlur(rng.normal(0, 10, (h, w)).astype(np.float32), (0, 0), 0.8)
    stains = smooth_noise(rng, h, w, 40, 7.0)
    img += (grain + stains)[..., None]
    return img * vignette(h, w)


def grass(rng, w, h):
    # Blades: noise smeared upwards, light and dark, over clumps of colour.
    blades = rng.normal(0, 1, (h, w)).astype(np.float32)
    kernel = np.zeros((11, 3), np.float32)
    kernel[:, 1] = 1.0
    kernel[3:8, 0] = kernel[3:8, 2] = 0.3
    blades = cv2.filter2D(blades, -1, kernel / kernel.sum())
    blades /= blades.std()
    fine = cv2.GaussianBlur(rng.normal(0, 1, (h, w)).astype(np.float32), (0, 0), 0.7)
    clumps = smooth_noise(rng, h, w, 60, 1.0)
    base = np.array((42, 118, 70), np.float32)
    light = 1.0 + 0.30 * blades + 0.10 * fine + 0.15 * clumps
    img = base * light[..., None]
    img[..., 2] += 18 * clumps  # dry patches run yellow
    return np.clip(img, 0, 255) * vignette(h, w)


# ---- walkers ----

SHIRTS = [(150, 60, 30), (40, 40, 170), (200, 200, 205), (60, 60, 60), (80, 140, 190), (30, 110, 40)]
TROUSERS = [(40, 30, 25), (90, 70, 50), (30, 30, 30), (120, 120, 125)]
SKIN = [(120, 150, 200), (80, 110, 160), (60, 80, 110)]


class Walker:
    """A person walking from `start` to `end` (picture coordinates of the feet)
    between times t0 and t1, about `height` pixels tall."""

    def __init__(self, rng, t0, t1, start, end, height):
        self.t0, self.t1 = t0, t1
        self.start, self.end = np.array(start, float), np.array(end, float)
        self.height = height
        self.shirt = np.array(SHIRTS[rng.integers(len(SHIRTS))], np.float32)
        self.trousers = np.array(TROUSERS[rng.integers(len(TROUSERS))], np.float32)
        self.skin = np.array(SKIN[rng.integers(len(SKIN))], np.float32)
        self.hair = np.array((20, 25, 35), np.float32) * rng.uniform(0.8, 2.0)
        self.stride = height * 0.55
        self.folds = rng.normal(0, 1, (64, 64)).astype(np.float32)

    def active(self, t):
        return self.t0 <= t <= self.t1

    def feet(self, t):
        a = (t - self.t0) / (self.t1 - self.t0)
        return self.start + a * (self.end - self.start)

    def scale(self, t):
        # Walking towards the camera grows the figure a little.
        a = (t - self.t0) / (self.t1 - self.t0)
        dy = (self.end[1] - self.start[1])
        return 1.0 + 0.35 * a * dy / max(1.0, self.height * 4)

    def render(self, t):
        """The figure near its feet: (left, top, colour premultiplied by
        coverage, coverage), all at picture resolution."""
        h = self.height * self.scale(t)
        fx, fy = self.feet(t)
        travelled = np.linalg.norm(self.feet(t) - self.start)
        phase = 2 * math.pi * travelled / self.stride
        box_w, box_h = int(h * 0.9) + 4, int(h * 1.08) + 4
        left, top = int(fx - box_w / 2), int(fy - h * 1.02)
        S = SUPERSAMPLE
        col = np.zeros((box_h * S, box_w * S, 3), np.float32)
        cov = np.zeros((box_h * S, box_w * S), np.uint8)

        def P(x, y):  # figure coordinates (feet centre at 0,0, up negative) to canvas
            return (int(round((fx - left + x) * S)), int(round((fy - top + y) * S)))

        def stroke(a, b, colour, thick):
            cv2.line(col, P(*a), P(*b), tuple(float(c) for c in colour), max(1, int(thick * S)))
            cv2.line(cov, P(*a), P(*b), 255, max(1, int(thick * S)))

        hip, shoulder, head = -0.48 * h, -0.80 * h, -0.905 * h
        swing = 0.42 * math.sin(phase)
        leg = 0.48 * h
        # Far limbs first, darker.
        for side, shade in ((1, 0.8), (-1, 1.0)):
            a = side * swing
            knee = (math.sin(a) * leg * 0.5, hip + math.cos(a) * leg * 0.5)
            foot = (math.sin(a) * leg + 0.03 * h * max(0, -side * math.cos(phase)), hip + math.cos(a) * leg)
            stroke((0, hip), knee, self.trousers * shade, 0.10 * h)
            stroke(knee, foot, self.trousers * shade, 0.085 * h)
            stroke(foot, (foot[0] + 0.06 * h, foot[1]), (25, 25, 30), 0.05 * h)
        for side, shade in ((-1, 0.8),):
            a = side * swing * 0.8
            hand = (math.sin(a) * 0.36 * h, shoulder + math.cos(a) * 0.36 * h)
            stroke((0, shoulder + 0.03 * h), hand, self.shirt * shade, 0.07 * h)
        # Torso with folds in the cloth.
        tw = 0.13 * h
        pts = np.array([P(-tw, shoulder), P(tw, shoulder), P(tw * 0.9, hip + 0.04 * h), P(-tw * 0.9, hip + 0.04 * h)])
        y0, y1 = pts[:, 1].min(), pts[:, 1].max()
        x0, x1 = pts[:, 0].min(), pts[:, 0].max()
        torso = np.zeros(cov.shape, np.uint8)
        cv2.fillConvexPoly(torso, pts, 255)
        folds = cv2.resize(self.folds, (max(1, x1 - x0), max(1, y1 - y0)), interpolation=cv2.INTER_CUBIC)
        shirt = np.zeros_like(col)
        shirt[y0:y1, x0:x1] = self.shirt * (1.0 + 0.12 * folds[..., None])
        col[torso > 0] = shirt[torso > 0]
        cov |= torso
        a = swing * 0.8
        hand = (math.sin(a) * 0.36 * h, shoulder + math.cos(a) * 0.36 * h)
        stroke((0, shoulder + 0.03 * h), hand, self.shirt, 0.07 * h)
        stroke(hand, (hand[0], hand[1] + 0.03 * h), self.skin, 0.05 * h)
        # Neck and head, hair on top.
        stroke((0, shoulder), (0, shoulder - 0.04 * h), self.skin, 0.06 * h)
        cv2.circle(col, P(0, head), int(0.065 * h * S), tuple(float(c) for c in self.skin), -1)
        cv2.circle(cov, P(0, head), int(0.065 * h * S), 255, -1)
        cv2.ellipse(col, P(0, head - 0.02 * h), (int(0.068 * h * S), int(0.05 * h * S)), 0, 180, 360,
                    tuple(float(c) for c in self.hair), -1)
        small = (box_w, box_h)
        alpha = cv2.resize(cov.astype(np.float32) / 255.0, small, interpolation=cv2.INTER_AREA)
        colour = cv2.resize(col * (cov[..., None] / 255.0), small, interpolation=cv2.INTER_AREA)
        return left, top, colour, alpha, (fx, fy, h)


def paste(img, left, top, colour, alpha):
    h, w = img.shape[:2]
    bh, bw = alpha.shape
    x0, y0 = max(left, 0), max(top, 0)
    x1, y1 = min(left + bw, w), min(top + bh, h)
    if x0 >= x1 or y0 >= y1:
        return
    a = alpha[y0 - top:y1 - top, x0 - left:x1 - left, None]
    c = colour[y0 - top:y1 - top, x0 - left:x1 - left]
    img[y0:y1, x0:x1] = img[y0:y1, x0:x1] * (1 - a) + c


def shadow(img, fx, fy, h):
    """Darkens the ground under the walker; returns how much, per pixel
    (1 where the shadow is darkest)."""
    mask = np.zeros(img.shape[:2], np.float32)
    cv2.ellipse(mask, (int(fx + 0.12 * h), int(fy)), (int(0.28 * h), int(0.05 * h)), 0, 0, 360, SHADOW_DEPTH, -1)
    mask = cv2.GaussianBlur(mask, (0, 0), 2.0)
    img *= (1.0 - mask)[..., None]
    return mask / SHADOW_DEPTH


def pixels_inside(left, top, alpha, rect):
    """The coverage of a picture placed at left, top that lies inside rect."""
    rl, rt, rr, rb = rect
    bh, bw = alpha.shape
    x0, y0 = max(left, rl), max(top, rt)
    x1, y1 = min(left + bw, rr), min(top + bh, rb)
    if x0 >= x1 or y0 >= y1:
        return 0.0
    return float(alpha[y0 - top:y1 - top, x0 - left:x1 - left].sum())


# ---- the light and the camera ----

def flicker(rng, fps, n):
    # Mains light at 100 Hz seen at the frame rate beats slowly (10 Hz at 30
    # fps); exposure jitter adds a random part. At most +-2 %.
    beat = abs(100.0 - fps * round(100.0 / fps)) or 0.35
    t = np.arange(n) / fps
    g = 0.012 * np.sin(2 * math.pi * beat * t + rng.uniform(0, 6.3)) + rng.normal(0, 0.005, n)
    return 1.0 + np.clip(g, -0.02, 0.02)


def smoothstep(x):
    x = np.clip(x, 0.0, 1.0)
    return x * x * (3 - 2 * x)


def sensor(noise, radiance):
    # Shot and read noise: sigma 2 in the dark to 4 in the light, per channel.
    # OpenCV's generator (seeded per clip) is three times numpy's speed here.
    cv2.randn(noise, 0.0, 1.0)
    sigma = 2.0 + np.clip(radiance, 0, 255) * np.float32(2.0 / 255.0)
    noisy = radiance + noise * sigma
    return np.clip(noisy + 0.5, 0, 255).astype(np.uint8)


# ---- the clips ----

def crossing(rng, t0, w, rect, y, seconds_in_rect, leftwards=False, height=None, h=480):
    """A walker crossing the whole picture, taking `seconds_in_rect` for the
    watched rectangle's width."""
    speed = (rect[2] - rect[0]) / seconds_in_rect
    x0, x1 = -0.08 * w, 1.08 * w
    if leftwards:
        x0, x1 = x1, x0
    duration = abs(x1 - x0) / speed
    return Walker(rng, t0, t0 + duration, (x0, y), (x1, y), height or h / 6.0)


def clip_plans():
    """name -> (fps, width, height, seconds, scene, walkers(rng, w, h, rect), extras)"""

    def start_motion(rng, w, h, r):
        # A walker is in the rectangle from the first frame on, then three more.
        first = Walker(rng, -1.2, 1.8, (0.25 * w, 0.72 * h), (0.90 * w, 0.72 * h), h / 6.0)
        return [first] + [crossing(rng, t, w, r, yy * h, s, lw, h=h)
                          for t, yy, s, lw in ((6.0, 0.70, 3.0, True), (13.0, 0.62, 2.5, False),
                                               (19.0, 0.78, 3.5, True))]

    def slow(rng, w, h, r):
        return [crossing(rng, t, w, r, yy * h, s, lw, h=h)
                for t, yy, s, lw in ((2.0, 0.70, 9.0, False), (14.0, 0.64, 10.0, True))]

    def light(rng, w, h, r):
        return [crossing(rng, t, w, r, yy * h, s, lw, h=h)
                for t, yy, s, lw in ((2.0, 0.70, 3.0, False), (12.5, 0.66, 2.5, True),
                                     (23.0, 0.75, 3.0, False))]

    def shake(rng, w, h, r):
        # One walker in a still stretch, one while the camera shakes.
        return [crossing(rng, t, w, r, yy * h, s, lw, h=h)
                for t, yy, s, lw in ((7.5, 0.70, 3.0, False), (19.0, 0.68, 3.0, True))]

    def pavement_walkers(rng, w, h, r, starts):
        out = []
        for i, t in enumerate(starts):
            if i == 2:
                # Coming in from the left and walking towards the camera.
                out.append(Walker(rng, t, t + 5.5, (-0.05 * w, 0.40 * h), (0.62 * w, 1.06 * h), h / 6.5))
            else:
                out.append(crossing(rng, t, w, r, rng.uniform(0.55, 0.80) * h, rng.uniform(2.0, 4.0),
                                    bool(i % 2), h=h, height=h / 6.0 * rng.uniform(0.9, 1.1)))
        return out

    return {
        "a_start_motion": (30, 640, 480, 25.0, pavement, start_motion, {}),
        "b_quiet_grass": (30, 640, 480, 50.0, grass, lambda rng, w, h, r: [], {}),
        "c_slow_walker": (30, 640, 480, 32.0, pavement, slow, {}),
        "d_light_on": (10, 640, 480, 30.0, pavement, light,
                       {"light": [(7.0, 0.5, +1), (18.0, 0.2, -1), (21.0, 0.5, +1)]}),
        "e_shake": (30, 640, 480, 30.0, pavement, shake, {"shake": [(3.0, 7.0), (13.0, 17.0), (18.5, 24.0)]}),
        "f_pavement_10fps": (10, 640, 480, 40.0, pavement,
                             lambda rng, w, h, r: pavement_walkers(rng, w, h, r, (2.0, 9.0, 16.0, 24.0, 31.5)), {}),
        "g_pavement_576": (30, 768, 576, 35.0, pavement,
                           lambda rng, w, h, r: pavement_walkers(rng, w, h, r, (2.5, 10.0, 17.5, 26.0)), {}),
    }


def light_gain(events, t, w):
    """The lamp: each event (time, ramp seconds, +1 on / -1 off) moves the
    light by 30 %, a little more on the right, where the lamp is."""
    level = 0.0
    for t0, ramp, sign in events:
        level += sign * smoothstep((t - t0) / ramp)
    across = 0.85 + 0.30 * np.arange(w, dtype=np.float32) / w
    return 1.0 + 0.30 * level * across[None, :, None]


def shake_offset(events, t, seed):
    for t0, t1 in events:
        if t0 <= t <= t1:
            # A hand-held or wind-blown camera: a few hertz, about 2-3 pixels.
            env = min(1.0, (t - t0) / 0.3, (t1 - t) / 0.3)
            dx = 2.2 * math.sin(2 * math.pi * 4.1 * t + seed) + 1.1 * math.sin(2 * math.pi * 7.3 * t + 2 * seed)
            dy = 1.6 * math.sin(2 * math.pi * 3.3 * t + 3 * seed) + 0.8 * math.sin(2 * math.pi * 6.1 * t)
            return env * dx, env * dy
    return 0.0, 0.0


def make_clip(out_dir, name, plan, stamp):
    fps, w, h, seconds, scene_fn, walkers_fn, extras = plan
    seed = int(hashlib.sha1(name.encode()).hexdigest()[:8], 16)
    rng = np.random.default_rng(seed)
    cv2.setRNGSeed(seed % (2 ** 31))
    noise = np.empty((h, w, 3), np.float32)
    rect = watched_rect(w, h)
    margin = 8  # room for the shaking camera
    scene = scene_fn(rng, w + 2 * margin, h + 2 * margin)
    walkers = walkers_fn(rng, w, h, rect)
    n = int(round(seconds * fps))
    gains = flicker(rng, fps, n)
    tmp = os.path.join(out_dir, name + ".tmp")
    shutil.rmtree(tmp, ignore_errors=True)
    os.makedirs(tmp)
    moving = []
    times = []
    for i in range(n):
        t = i / fps
        times.append(t)
        img = scene.copy()
        inside = 0.0
        for walker in walkers:
            if not walker.active(t):
                continue
            left, top, colour, alpha, (fx, fy, fh) = walker.render(t)
            shade = shadow(img, fx + margin, fy + margin, fh)
            paste(img, left + margin, top + margin, colour, alpha)
            inside += pixels_inside(left, top, alpha, rect) + pixels_inside(-margin, -margin, shade, rect)
        moving.append(inside >= INSIDE_PIXELS)
        img *= gains[i]
        if "light" in extras:
            img *= light_gain(extras["light"], t, w + 2 * margin)
        dx, dy = shake_offset(extras.get("shake", []), t, seed % 7)
        m = np.float32([[1, 0, -margin - dx], [0, 1, -margin - dy]])
        frame = cv2.warpAffine(img, m, (w, h), flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_REFLECT)
        ok, data = cv2.imencode(".jpg", sensor(noise, frame), [cv2.IMWRITE_JPEG_QUALITY, JPEG_QUALITY])
        if not ok:
            raise RuntimeError("JPEG encoding failed")
        with open(os.path.join(tmp, "frame_%05d.jpg" % i), "wb") as f:
            f.write(data.tobytes())

    episodes = []
    for i, m in enumerate(moving):
        if m and (i == 0 or not moving[i - 1]):
            episodes.append([times[i], times[i]])
        if m:
            episodes[-1][1] = times[i]
    with open(os.path.join(tmp, "times.txt"), "w") as f:
        f.writelines("%.6f\n" % t for t in times)
    with open(os.path.join(tmp, "truth.txt"), "w") as f:
        f.write("# motion episodes: start end (seconds)\n")
        for t0, t1, sign in extras.get("light", []):
            f.write("# light %s at %.2f over %.2f s (no motion)\n" % ("on" if sign > 0 else "off", t0, t1))
        for t0, t1 in extras.get("shake", []):
            f.write("# camera shakes %.2f-%.2f (no motion by itself)\n" % (t0, t1))
        f.writelines("%.6f %.6f\n" % (a, b) for a, b in episodes)
    with open(os.path.join(tmp, "clip.txt"), "w") as f:
        f.write("width %d\nheight %d\nfps %d\nframes %d\nrect %d %d %d %d\ngenerator %s\n"
                % (w, h, fps, n, rect[0], rect[1], rect[2], rect[3], stamp))
    final = os.path.join(out_dir, name)
    shutil.rmtree(final, ignore_errors=True)
    os.rename(tmp, final)
    return n, episodes


def up_to_date(path, stamp):
    try:
        with open(os.path.join(path, "clip.txt")) as f:
            return ("generator %s\n" % stamp) in f.read()
    except OSError:
        return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("out_dir")
    parser.add_argument("--only", help="comma-separated clip names")
    args = parser.parse_args()
    os.makedirs(args.out_dir, exist_ok=True)
    stamp = fingerprint()
    wanted = set(args.only.split(",")) if args.only else None
    for name, plan in clip_plans().items():
        if wanted and name not in wanted:
            continue
        path = os.path.join(args.out_dir, name)
        if up_to_date(path, stamp):
            continue
        n, episodes = make_clip(args.out_dir, name, plan, stamp)
        print("%s: %d frames, %d episodes" % (name, n, len(episodes)), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
