"""The one line per figure that every benchmark prints and scripts/bench.sh gathers into its
table: the benchmark, the measured figure, its reference, their ratio to three digits, the
target and whether the ratio meets it.

    result | MD5 HashFile / md5sum, one file | 512.3 MB/s | 520.0 MB/s | 0.985 | >= 0.97 | met
"""


def line(benchmark, measured, reference, ratio, target, at_most=False):
    """The result line; target bounds the ratio from below, or from above when at_most."""
    met = ratio <= target if at_most else ratio >= target
    return "result | %s | %s | %s | %.3f | %s %g | %s" % (
        benchmark, measured, reference, ratio, "<=" if at_most else ">=", target, "met" if met else "missed")


def result(benchmark, measured, reference, ratio, target, at_most=False):
    """Prints the result line and answers the ratio."""
    print(line(benchmark, measured, reference, ratio, target, at_most), flush=True)
    return ratio
