#!/usr/bin/env python3
"""Reference values of the modulus analysis tests (ModulusFitTest.cpp), worked out apart from
the C++ code with the Python standard library only. Run: python3 modulus_reference.py

The run: times 0.5 to 499.5 s (step 1) or 0 to 500 s, frequency 10 mHz, trough area
20000 + 500 cos(wt) mm2 and surface pressure 20 + drift t - 5 cos(wt + phase) mN/m; the short
runs sample 200 mHz every 0.25 s for a little over two periods, which leaves one period to
analyse."""

import datetime
import math

TWO_PI = 8 * math.atan(1.0)


def solve(m, b):
    """Gauss-Jordan elimination of m x = b; None when m is singular."""
    n = len(b)
    rows = [list(r) + [b[i]] for i, r in enumerate(m)]
    for col in range(n):
        pivot = max(range(col, n), key=lambda r: abs(rows[r][col]))
        if abs(rows[pivot][col]) < 1e-12:
            return None
        rows[col], rows[pivot] = rows[pivot], rows[col]
        for r in range(n):
            if r != col:
                factor = rows[r][col] / rows[col][col]
                rows[r] = [x - factor * y for x, y in zip(rows[r], rows[col])]
    return [rows[i][n] / rows[i][i] for i in range(n)]


def trend(t, p, w):
    """The pressure's line fitted by least squares together with sin(wt) and cos(wt)."""
    k = len(t)
    st, stt = sum(t), sum(x * x for x in t)
    sp, stp = sum(p), sum(x * y for x, y in zip(t, p))
    d = stt - st * st / k
    if d == 0:
        return 1.0, (sp - st) / k
    basis = [[1.0, ti, math.sin(w * ti), math.cos(w * ti)] for ti in t]
    m = [[sum(b[i] * b[j] for b in basis) for j in range(4)] for i in range(4)]
    rhs = [sum(b[i] * pi for b, pi in zip(basis, p)) for i in range(4)]
    c = solve(m, rhs)
    if c is None:
        a1 = (stp - st * sp / k) / d
        return a1, (sp - a1 * st) / k
    return c[1], c[0]


def analyse(times, pressures, areas, f):
    n = int(f * (times[-1] - times[0]) - 1)  # toward zero
    t_start = times[-1] - n / f
    window = [i for i, t in enumerate(times) if t > t_start]
    k = len(window)
    t = [times[i] for i in window]
    p = [pressures[i] for i in window]
    a = [areas[i] for i in window]
    sp_mean = sum(p) / k
    area_mean = sum(a) / k
    w = TWO_PI * f
    a1, a0 = trend(t, p, w)
    corr = [a1 * ti + a0 - pi for ti, pi in zip(t, p)]
    s_a = sum(math.sin(w * ti) * (ai - area_mean) for ti, ai in zip(t, a)) / k
    c_a = sum(math.cos(w * ti) * (ai - area_mean) for ti, ai in zip(t, a)) / k
    s_s = sum(math.sin(w * ti) * ci for ti, ci in zip(t, corr)) / k
    c_s = sum(math.cos(w * ti) * ci for ti, ci in zip(t, corr)) / k
    area_phase = math.atan2(c_a, s_a)
    st_phase = math.atan2(c_s, s_s)
    delta = area_phase - st_phase
    if delta > TWO_PI / 2:
        delta -= TWO_PI
    if delta < -TWO_PI / 2:
        delta += TWO_PI
    area_amp = 2 * math.hypot(s_a, c_a)
    st_amp = 2 * math.hypot(s_s, c_s)
    g = area_mean * st_amp / area_amp
    return dict(n=n, t_start=t_start, rows=k, Area_Mean=area_mean, SP_Mean=sp_mean, ST_a1=a1,
                ST_a0=a0, Area_Amplitude=area_amp, Area_Phase=area_phase, ST_Amplitude=st_amp,
                ST_Phase=st_phase, Phase_Diff=delta, G=g, Gr=math.cos(delta) * g,
                Gi=math.sin(delta) * g)


def run(times, phase, f=0.010, drift=0.0):
    w = TWO_PI * f
    areas = [20000 + 500 * math.cos(w * t) for t in times]
    pressures = [20 + drift * t - 5 * math.cos(w * t + phase) for t in times]
    return analyse(times, pressures, areas, f)


def source_key(when):
    key = ((((when.year * 12 + when.month) * 31 + when.day) * 24 + when.hour) * 60
           + when.minute) * 60 + when.second + 464317440
    key %= 2 ** 32
    return key - 2 ** 32 if key >= 2 ** 31 else key


def show(title, values):
    print(title)
    for name, value in values.items():
        print(f"  {name} = {value:.9f}" if isinstance(value, float) else f"  {name} = {value}")


if __name__ == "__main__":
    half = [i + 0.5 for i in range(500)]
    whole = [float(i) for i in range(501)]
    show("antiphase, times 0.5 .. 499.5", run(half, 0.0))
    show("pressure phase +pi/6, times 0.5 .. 499.5", run(half, math.pi / 6))
    show("antiphase, times 0 .. 500", run(whole, 0.0))
    short = [0.3 + 0.25 * i for i in range(44)]
    show("antiphase, 200 mHz, times 0.3 .. 11.05", run(short, 0.0, 0.2))
    show("pressure phase +pi/6, drift 0.02 mN/m/s, 200 mHz, times 0.3 .. 11.05",
         run(short, math.pi / 6, 0.2, 0.02))
    print("SourceExpKey 2000-01-01 00:00:00 =",
          source_key(datetime.datetime(2000, 1, 1, 0, 0, 0)))
    print("SourceExpKey 2024-01-31 23:59:59 =",
          source_key(datetime.datetime(2024, 1, 31, 23, 59, 59)))
