#!/usr/bin/env python3
"""Independent evaluation of the overlay's statistics on a dumped quantile array.

Reads one sample per line (the map's quantile samples in order, e.g. as written by
app_stat_view_tests with ORBELLE_DUMP_CDF=<file>) and prints the count, the eight
moment statistics and the four percentiles, evaluated with numpy: the extended open
quadrature over p_i = i / (n - 1) for the moments and L-moments, linear
interpolation for the quantiles. Usage: stat_reference.py samples.txt
"""
import sys

import numpy as np


def quantile(q, p):
    n = len(q)
    k = min(int(np.floor((n - 1) * p)), n - 2)
    a, b = k / (n - 1), (k + 1) / (n - 1)
    return (q[k] * (b - p) + q[k + 1] * (p - a)) / (b - a)


def main(path):
    q = np.loadtxt(path, dtype=np.float64)
    n = len(q)
    h = n - 1
    i = np.arange(n)
    w = np.full(n, 1.0)
    ends = np.array([0.0, 55 / 24, -1 / 6, 11 / 8])
    w[:4] = ends
    w[-4:] = ends[::-1]
    w /= h
    p = i / h
    s = [np.sum(w * q ** k) for k in (1, 2, 3, 4)]
    l2 = np.sum(w * (2 * p - 1) * q)
    l3 = np.sum(w * (6 * p ** 2 - 6 * p + 1) * q)
    l4 = np.sum(w * (20 * p ** 3 - 30 * p ** 2 + 12 * p - 1) * q)
    mean = s[0]
    # Central moments taken directly about the mean, not from the raw sums.
    d = q - mean
    var = np.sum(w * d ** 2)
    sigma = np.sqrt(var)
    skew = np.sum(w * d ** 3) / sigma ** 3
    kurt = np.sum(w * d ** 4) / sigma ** 4
    median = quantile(q, 0.5)
    print("count", n)
    for name, value in [("mean", mean), ("sigma", sigma), ("skewness", skew), ("kurtosis", kurt),
                        ("median", median), ("lscale", l2), ("lskewness", l3 / l2), ("lkurtosis", l4 / l2)]:
        print(f"{name} {value:.17g}")
    for prob in (0.022750132, 0.158655254, 0.841344746, 0.977249868):
        print(f"q({prob}) {quantile(q, prob):.17g}")


if __name__ == "__main__":
    main(sys.argv[1])
