# The peer of bench_export: healpy's mollview of an nside-2048 map (the bench's values,
# NESTED order) with its colour bar, title and unit, saved as a PNG 1920 pixels wide.
# Prints "median <seconds> runs <n> width <px>" for the drawing and the save alone.
import statistics
import sys
import time

import matplotlib

matplotlib.use("Agg")
import healpy as hp  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

path, runs = sys.argv[1], int(sys.argv[2])
nside, width = 2048, 1920
values = np.sin(np.arange(12 * nside * nside, dtype=np.float64) * 1e-5).astype(np.float32)


def export():
    hp.mollview(values, nest=True, xsize=width, title="I_STOKES", unit="K")
    figure = plt.gcf()
    figure.savefig(path, dpi=width / figure.get_figwidth())
    plt.close(figure)


export()  # warm-up
times = []
for _ in range(runs):
    t0 = time.perf_counter()
    export()
    times.append(time.perf_counter() - t0)
saved = plt.imread(path)
print(f"median {statistics.median(times):.6f} runs {runs} width {saved.shape[1]}")
