"""Times matplotlib drawing and saving a raster with pcolormesh, the data already in memory.

Usage: pcolormesh_bench.py RASTER.f32 COLUMNS ROWS OUT.png [REPEATS]
The raster is float32, row-major, ROWS x COLUMNS. Prints "pcolormesh_ms <median>".
"""
import sys
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402


def main():
    path, columns, rows, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    repeats = int(sys.argv[5]) if len(sys.argv) > 5 else 3
    raster = np.fromfile(path, dtype=np.float32).reshape(rows, columns)
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        fig = plt.figure(figsize=(12, 9), dpi=100)  # 1200 x 900 pixels
        ax = fig.add_axes([0, 0, 1, 1])
        ax.set_axis_off()
        ax.pcolormesh(raster, cmap="jet")
        fig.savefig(out, dpi=100)
        plt.close(fig)
        times.append((time.perf_counter() - start) * 1000.0)
    times.sort()
    print("pcolormesh_ms %.1f" % times[len(times) // 2])


if __name__ == "__main__":
    main()
