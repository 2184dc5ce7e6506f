"""What the measuring scripts share: probes run interleaved, so a machine
busy for a while weighs on each alike, and their medians printed."""

import statistics


def run_interleaved(probes, runs):
    """{name: [seconds, ...]} of each (name, probe) run `runs` times, one
    run of every probe after another; each reading printed as it comes."""
    results = {}
    for run in range(1, runs + 1):
        for name, probe in probes:
            seconds = probe(run)
            results.setdefault(name, []).append(seconds)
            print(f"{name} run {run}: {seconds:.2f} s", flush=True)
    return results


def print_medians(results, what):
    """One line per probe: its median, what it measures, its largest."""
    for name, times in results.items():
        print(f"{name}={statistics.median(times):.2f}  ({what[name]}; median of {len(times)}, "
              f"max {max(times):.2f})")


def median_ratio(results, numerator, denominator):
    return statistics.median(results[numerator]) / statistics.median(results[denominator])
