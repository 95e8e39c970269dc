#!/usr/bin/env python3
"""Runs a program's end-to-end scenarios (those every program shares, then its own) through its driver.

  run_e2e.py --driver gtk|win32|web [--only NAME] [--out DIR] [--times] [--list]

Runs the scenarios every program shares (scenarios.SHARED) and the program's own (the desktop's
in desktop_scenarios.py, the page's in page_scenarios.py). Prints one line per scenario and a
closing "N passed, M failed, K skipped" line; the exit code is non-zero when any scenario failed.
A scenario of this driver's that it cannot run here (its skip_reason) is printed as SKIP with the
reason and counted, never left out in silence. Each step is looked up in steps.STEPS, then in the
driver's own steps. --list prints what this run would run and skip, and runs nothing.
"""

import argparse
import os
import shutil
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop_session import SCREEN_SIZE, screen_size  # noqa: E402
from desktop_scenarios import DESKTOP  # noqa: E402
from page_scenarios import PAGE  # noqa: E402
from scenarios import SHARED  # noqa: E402
from steps import Run, unknown_steps  # noqa: E402

# Each program's own scenarios, run after those every program shares.
OWN_SCENARIOS = {"gtk": DESKTOP, "win32": DESKTOP, "web": PAGE}


def make_driver(name, out):
    if name == "gtk":
        from gtk_driver import GtkDriver
        return GtkDriver()
    if name == "win32":
        from win32_driver import Win32Driver
        return Win32Driver()
    if name == "web":
        from web_driver import WebDriver
        return WebDriver(out)
    raise SystemExit(f"unknown driver {name}")


def run_scenario(driver, driver_name, scenario, out, times=None):
    folder = tempfile.mkdtemp(prefix="sorvanta-e2e-")
    try:
        for name, data in scenario["files"].items():
            target = os.path.join(folder, *name.split("/"))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as f:
                f.write(data)
        for name, points_to in scenario.get("links", {}).items():
            os.symlink(points_to, os.path.join(folder, *name.split("/")))
        run = Run(driver, driver_name, folder, scenario["files"], out)
        began = time.monotonic()
        driver.start(folder, [run.argument(a) for a in scenario.get("args", [])], scenario.get("scale", 1))
        if times is not None:
            times.append(("start", time.monotonic() - began))
        try:
            for index, step in enumerate(scenario["steps"]):
                began = time.monotonic()
                try:
                    run.step(*step)
                except AssertionError as e:
                    raise AssertionError(f"step {index + 1} {step[0]}: {e}") from None
                finally:
                    if times is not None:
                        times.append((step[0], time.monotonic() - began))
            left = driver.settled_dialog()
            if left is not None:
                raise AssertionError(f"a dialog is still open at the end: {left}")
        finally:
            began = time.monotonic()
            problem = driver.stop()
            if times is not None:
                times.append(("stop", time.monotonic() - began))
        if problem:
            raise AssertionError(problem)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True, choices=["gtk", "win32", "web"])
    parser.add_argument("--only")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "..", "build"))
    parser.add_argument("--times", action="store_true", help="print how long each step took")
    parser.add_argument("--list", action="store_true", help="print what this run would run and skip; run nothing")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    driver = make_driver(args.driver, args.out)
    mine = [s for s in SHARED + OWN_SCENARIOS[args.driver] if not args.only or s["name"] == args.only]
    unknown = unknown_steps(mine, driver)
    if unknown:
        driver.close()
        raise SystemExit(f"steps that no table has (steps.py, and the {args.driver} driver's own): {', '.join(unknown)}")
    passed = failed = skipped = listed = 0
    totals = {}
    run_started = time.monotonic()
    try:
        for scenario in mine:
            reason = driver.skip_reason(scenario)
            if reason:
                skipped += 1
                print(f"SKIP  {scenario['name']}: {reason}", flush=True)
                continue
            # Each screen size is a run of its own, in a session of that size.
            if scenario.get("screen", SCREEN_SIZE) != screen_size():
                continue
            if args.list:
                listed += 1
                print(f"RUN   {scenario['name']}", flush=True)
                continue
            started = time.monotonic()
            times = [] if args.times else None
            try:
                run_scenario(driver, args.driver, scenario, args.out, times)
                passed += 1
                print(f"PASS  {scenario['name']}  ({time.monotonic() - started:.1f} s)", flush=True)
            except Exception as e:  # one scenario's failure must not hide the others
                failed += 1
                print(f"FAIL  {scenario['name']}: {e}", flush=True)
                if not isinstance(e, AssertionError):
                    traceback.print_exc()
            if times:
                print("      " + ", ".join(f"{op} {seconds:.2f}" for op, seconds in times), flush=True)
                for op, seconds in times:
                    totals[op] = totals.get(op, 0.0) + seconds
    finally:
        driver.close()
    if args.times and totals:
        print("steps in all: " + ", ".join(f"{op} {seconds:.1f} s"
                                           for op, seconds in sorted(totals.items(), key=lambda t: -t[1])))
    if args.list:
        print(f"{listed} to run, {skipped} to skip")
        return 0
    print(f"{passed} passed, {failed} failed, {skipped} skipped  ({time.monotonic() - run_started:.1f} s)")
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
