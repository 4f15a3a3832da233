#!/usr/bin/env python3
"""sigrok-cli, whose libsigrok binds libusb-1.0 at load, runs on the simulated libusb-1.0 and
finds the simulated FT2232H through its ftdi-la driver.

Usage: sigrok_scan_test.py <sigrok-cli> <folder of the simulated libusb-1.0.so.0>
"""
import os
import shutil
import subprocess
import sys

sigrok, folder = sys.argv[1:3]
env = dict(os.environ, LD_LIBRARY_PATH=folder)
if not shutil.which(sigrok):
    sys.exit(f"{sigrok} not found: scripts/setup --test installs sigrok-cli")
for args, expected in ((["--version"], "sigrok-cli"), (["--scan"], "FT2232H MiniModule")):
    run = subprocess.run([sigrok, *args], env=env, capture_output=True, text=True, timeout=60)
    output = run.stdout + run.stderr
    if run.returncode != 0 or "symbol" in output or expected not in output:
        sys.exit(f"sigrok-cli {' '.join(args)} exited {run.returncode}:\n{output}")
    print(f"sigrok-cli {' '.join(args)}: exit 0")
