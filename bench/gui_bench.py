#!/usr/bin/env python3
"""The real program on the simulated bench under an X server: processor time per scanning
window, busy poll against resting wait, and late ticks from the scan loop's own count.

Each case starts two PVTool processes at once, one with reply_wait=busy and one with
reply_wait=rest, each on its own Xvfb display, so that the load of a shared machine falls on
both alike; the ratio of the two is the figure that carries over. A run scans one or two chip
windows (both chips of the demo's bench), warms up, then measures for the given seconds:
processor time from /proc (every thread of the process, /proc/PID/task/*/schedstat) over that
span, and the late ticks of the window's health line ("late ticks N") at its start and end.
The preloaded test driver (tests/reliability/pvtool_driver.cpp) clicks the buttons as a user
would. With --perf, each process is sampled by `perf record -e cpu-clock --call-graph dwarf` over the span, the
report's top libraries and symbols are printed, and the last run's samples are kept in
/tmp/gui_bench_busy.perf.data and /tmp/gui_bench_rest.perf.data for `perf report -i`.

    bench/gui_bench.py --build build-release --runs 5 --seconds 60
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
CHIPS = ["0x2C", "0x2E"]
# Long enough for the default plot (369 columns) to fill, from when the chart counts samples.
WARM_UP_MS = 10000

BENCH_INI = """[Adapter0]
description = FT2232H MiniModule A
serial = PV01A1B2A
type = 6
usb_latency_us = {latency}
[Chip0]
adapter = 0
address = 0x2C
model = 9142
scan_enable = 0x07FFFF
[Chip1]
adapter = 0
address = 0x2E
model = 9146
scan_enable = 0x1FF3FF
"""

PVTOOL_INI = """[Common]
i2c_adr0=0x2C
{second}reply_wait={wait}
"""


def cpu_ns(pid):
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            total += int((task / "schedstat").read_text().split()[0])
        except (OSError, ValueError, IndexError):
            pass  # a thread that ended
    return total


def late_ticks(line):
    match = re.search(r"late ticks (\d+)", line)
    return int(match.group(1)) if match else None


def rate_hz(line):
    match = re.search(r"Scan rate ([\d.]+) Hz", line)
    return float(match.group(1)) if match else 0.0


def count(line, name):
    match = re.search(name + r" (-?\d+)", line)
    return int(match.group(1)) if match else 0


class Xvfb:
    def __init__(self, display):
        self.display = display
        self.process = subprocess.Popen(
            ["Xvfb", f":{display}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if Path(f"/tmp/.X11-unix/X{display}").exists():
                return
            time.sleep(0.05)
        raise RuntimeError(f"Xvfb :{display} did not start")

    def stop(self):
        self.process.terminate()
        self.process.wait()


class Run:
    """One PVTool process, started and driven; its span measured by poll()."""

    def __init__(self, args, display, wait, windows, latency, maximised, seconds):
        self.dir = Path(tempfile.mkdtemp(prefix="pvtool-gui-bench-"))
        self.wait = wait
        self.windows = windows
        (self.dir / "bench.ini").write_text(BENCH_INI.format(latency=latency))
        (self.dir / "PVTool.ini").write_text(
            PVTOOL_INI.format(second="i2c_adr1=0x2E\n" if windows == 2 else "", wait=wait))
        chips = CHIPS[:windows]
        steps = [f"windows {windows}"]
        for chip in chips:
            steps += [f"tab {chip} SNR", f"click {chip} Select enabled ports"]
            if maximised:
                steps.append(f"maximize {chip}")
        steps += [f"click {chip} Start" for chip in chips]
        steps += [f"wait {WARM_UP_MS}"] + [f"health {chip}" for chip in chips]
        steps += [f"wait {seconds * 1000}"] + [f"health {chip}" for chip in chips] + ["close"]
        self.out = self.dir / "driver.txt"
        env = dict(os.environ)
        env.update({
            "DISPLAY": f":{display}",
            "QT_QPA_PLATFORM": "xcb",
            "LD_LIBRARY_PATH": str(args.build / "sim"),
            "LD_PRELOAD": str(args.build / "tests/reliability/libpvtool_driver.so"),
            "PVDRIVE_STEPS": ";".join(steps),
            "PVDRIVE_OUT": str(self.out),
            "PVDRIVE_POLL_MS": "250",
            "PVSIM_CONFIG": str(self.dir / "bench.ini"),
            "XDG_CONFIG_HOME": str(self.dir / "config"),
            "XDG_RUNTIME_DIR": str(self.dir / "runtime"),
            "HOME": str(self.dir),
        })
        (self.dir / "runtime").mkdir(mode=0o700)
        self.process = subprocess.Popen([str(args.build / "shell/PVTool")], cwd=self.dir, env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.perf = args.perf
        self.perf_process = None
        self.start_ns = self.end_ns = None
        self.health = []
        self.errors = []

    def poll(self):
        """Notes the span's start and end as the driver reports them; False when done."""
        lines = self.out.read_text().splitlines() if self.out.exists() else []
        self.errors = [line for line in lines if line.startswith(("error", "message"))]
        self.health = [line for line in lines if line.startswith("health")]
        if self.start_ns is None and len(self.health) >= self.windows:
            self.start_ns = (time.monotonic_ns(), cpu_ns(self.process.pid))
            if self.perf:
                self.perf_process = subprocess.Popen(
                    ["perf", "record", "-q", "-e", "cpu-clock", "-F", "2000", "--call-graph",
                     "dwarf,16384", "-p", str(self.process.pid), "-o",
                     str(self.dir / "perf.data")],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if self.end_ns is None and len(self.health) >= 2 * self.windows:
            self.end_ns = (time.monotonic_ns(), cpu_ns(self.process.pid))
            if self.perf_process is not None:
                self.perf_process.send_signal(2)
                self.perf_process.wait()
        return self.process.poll() is None or self.end_ns is None and not self.errors

    def result(self):
        if self.end_ns is None:
            return None
        wall = self.end_ns[0] - self.start_ns[0]
        cpu = self.end_ns[1] - self.start_ns[1]
        late = [late_ticks(self.health[i + self.windows]) - late_ticks(self.health[i])
                for i in range(self.windows)]
        # A plot wider than the warm-up's samples counts none at the start: then the loop's
        # own rate over its last second stands for the span.
        ticks = [count(self.health[i + self.windows], "samples") -
                 count(self.health[i], "samples") if count(self.health[i], "samples") > 0
                 else round(rate_hz(self.health[i + self.windows]) * wall / 1e9)
                 for i in range(self.windows)]
        # The bench's counts are the process's: any window's line has them.
        first, last = self.health[self.windows - 1], self.health[-1]
        sim_ns = 1000 * (count(last, "sim_cpu_us") - count(first, "sim_cpu_us"))
        writes = count(last, "writes") - count(first, "writes")
        looks = count(last, "looks") - count(first, "looks")
        return {"cpu_per_window": 100.0 * cpu / wall / self.windows,
                "net_per_window": 100.0 * (cpu - sim_ns) / wall / self.windows,
                "late": sum(late), "ticks": sum(ticks),
                "rate": sum(ticks) / (wall / 1e9) / self.windows,
                "looks": looks / writes if writes > 0 else 0}

    def profile(self, top=25):
        data = self.dir / "perf.data"
        if not data.exists():
            return ""
        text = []
        # Self time by library and by symbol, then time including callees by symbol: where
        # the tick, the paints and the event loop spend it.
        for sort, limit, children in (("dso", "1", "--no-children"),
                                      ("dso,symbol", "0.8", "--no-children"),
                                      ("symbol", "3", "--children")):
            report = subprocess.run(
                ["perf", "report", "-i", str(data), "--stdio", children, "--sort", sort,
                 "-g", "none", "--percent-limit", limit],
                capture_output=True, text=True).stdout
            text += [line.rstrip(" -") for line in report.splitlines()
                     if line.strip() and not line.startswith("#")][:top]
        return "\n".join(text)

    def cleanup(self):
        data = self.dir / "perf.data"
        if data.exists():
            shutil.copy(data, f"/tmp/gui_bench_{self.wait}.perf.data")  # for perf report -i
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def spread(values, digits=2):
    if not values:
        return "-"
    med = statistics.median(values)
    return f"{med:.{digits}f} [{min(values):.{digits}f} to {max(values):.{digits}f}]"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=Path, default=ROOT / "build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--displays", default="16,17", help="two free X display numbers")
    parser.add_argument("--cases", default="1:125:default,1:1000:default,1:125:max,1:1000:max,"
                        "2:125:default,2:1000:default",
                        help="windows:latency_us:size, comma-separated")
    parser.add_argument("--perf", action="store_true", help="a perf profile of each process")
    args = parser.parse_args()
    args.build = args.build.resolve()
    displays = [int(n) for n in args.displays.split(",")]
    cases = [(int(w), int(l), s) for w, l, s in (c.split(":") for c in args.cases.split(","))]

    servers = [Xvfb(n) for n in displays]
    table = []
    try:
        for windows, latency, size in cases:
            results = {"busy": [], "rest": []}
            for run in range(args.runs):
                # Which of the two displays each wait gets alternates from run to run.
                order = ["busy", "rest"] if run % 2 == 0 else ["rest", "busy"]
                runs = {wait: Run(args, displays[i], wait, windows, latency, size == "max",
                                  args.seconds) for i, wait in enumerate(order)}
                try:
                    while any([r.poll() for r in runs.values()]):
                        time.sleep(0.05)
                    for wait, r in runs.items():
                        res = r.result()
                        if res is None:
                            print(f"  {wait}: no result {r.errors}", file=sys.stderr)
                            continue
                        results[wait].append(res)
                        print(f"{windows} window(s) {latency} us {size} run {run + 1} {wait}: "
                              f"{res['cpu_per_window']:.2f} % per window "
                              f"({res['net_per_window']:.2f} % net of the simulator), "
                              f"late {res['late']} of {res['ticks']} ticks, "
                              f"{res['rate']:.2f} Hz, {res['looks']:.1f} looks per exchange",
                              flush=True)
                        if args.perf:
                            print(r.profile(), flush=True)
                finally:
                    for r in runs.values():
                        r.cleanup()
            busy = [r["cpu_per_window"] for r in results["busy"]]
            rest = [r["cpu_per_window"] for r in results["rest"]]
            ratios = [r / b for b, r in zip(busy, rest)]
            net_ratios = [r["net_per_window"] / b["net_per_window"]
                          for b, r in zip(results["busy"], results["rest"])]
            looks = [r["looks"] for r in results["rest"]]
            late = {w: [r["late"] for r in results[w]] for w in results}
            ticks = {w: sum(r["ticks"] for r in results[w]) for w in results}
            table.append((windows, latency, size, spread(busy), spread(rest),
                          spread(ratios, 3), spread(net_ratios, 3), spread(looks, 1),
                          f"{sum(late['busy'])} of {ticks['busy']} ({spread(late['busy'], 0)})",
                          f"{sum(late['rest'])} of {ticks['rest']} ({spread(late['rest'], 0)})"))
    finally:
        for server in servers:
            server.stop()

    print(f"\n{args.runs} runs of {args.seconds} s each, medians [lowest to highest]; "
          f"load average {os.getloadavg()[0]:.1f}\n")
    print("| windows | USB latency | size | busy, % of a core per window | resting | "
          "resting / busy | the same net of the simulator | looks per exchange, resting | "
          "late ticks, busy | late ticks, resting |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for row in table:
        print("| " + " | ".join(str(cell) for cell in row) + " |")


if __name__ == "__main__":
    main()
