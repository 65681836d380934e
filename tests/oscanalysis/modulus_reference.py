#!/usr/bin/env python3
"""Reference values of the modulus analysis tests (ModulusFitTest.cpp), worked out apart from
the C++ code with the Python standard library only. Run: python3 modulus_reference.py

The run: times 0.5 to 499.5 s (step 1) or 0 to 500 s, frequency 10 mHz, trough area
20000 + 500 cos(wt) mm2 and surface pressure 20 - 5 cos(wt + phase) mN/m."""

import datetime
import math

TWO_PI = 8 * math.atan(1.0)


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
    st, stt = sum(t), sum(x * x for x in t)
    sp, stp = sum(p), sum(x * y for x, y in zip(t, p))
    d = stt - st * st / k
    a1 = 1.0 if d == 0 else (stp - st * sp / k) / d
    a0 = (sp - a1 * st) / k
    w = TWO_PI * f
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


def run(times, phase, f=0.010):
    w = TWO_PI * f
    areas = [20000 + 500 * math.cos(w * t) for t in times]
    pressures = [20 - 5 * math.cos(w * t + phase) for t in times]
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
    print("SourceExpKey 2000-01-01 00:00:00 =",
          source_key(datetime.datetime(2000, 1, 1, 0, 0, 0)))
    print("SourceExpKey 2024-01-31 23:59:59 =",
          source_key(datetime.datetime(2024, 1, 31, 23, 59, 59)))
