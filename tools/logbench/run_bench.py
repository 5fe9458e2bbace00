"""Runs logbench.exe against counting fixtures and prints the figures and ratios:
  - throughput: 20,000 records through the logging thread once accepted, timed at the fixture
    from the first record to the last, against a bare blocking OpenSSL client (one SSL_write per
    record) in the same run; target at least 0.25 of the bare rate;
  - the caller's cost of Log (median, 99th percentile, maximum) against one local log line,
    with the fixture reading and with it stalled; target: the median no more than one line.
Needs a built tree (ZOR_BUILD) and the fixture's certificates."""

import json
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("ZOR_SOURCE", os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.join(SOURCE, "tests", "logging"))
sys.path.insert(0, os.path.join(SOURCE, "tools", "bench_report"))

import bench_report  # noqa: E402
import logging_rig  # noqa: E402
from logging_rig import log_server, zor_rig  # noqa: E402

RECORDS = 20000


def bench():
    return zor_rig.built("tools", "logbench", "logbench.exe")


def run(prefix, args):
    result = prefix.run([bench()] + [str(a) for a in args], timeout=300, check=False)
    return [json.loads(line) for line in result.stdout.decode().splitlines() if line.startswith("{")]


class CountingTlsServer:
    """Counts 400-byte records on a TLS connection; times the first and the last."""

    def __init__(self, address):
        import ssl
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        certs = os.path.join(zor_rig.build_dir(), "tls")
        self.context.load_cert_chain(os.path.join(certs, "server.pem"), os.path.join(certs, "server.key"))
        self.bytes = 0
        self.first = None
        self.last = None
        self.server = logging_rig.RawServer(address, self.serve)
        self.port = self.server.port

    def serve(self, sock):
        tls = self.context.wrap_socket(sock, server_side=True)
        while True:
            data = tls.recv(65536)
            if not data:
                return
            now = time.time()
            if self.first is None:
                self.first = now
            self.bytes += len(data)
            self.last = now

    def close(self):
        self.server.close()


def main():
    # An address of its own, claimed at run time: another checkout's suite or benchmark may run.
    address = logging_rig.address("bench")
    with zor_rig.WinePrefix() as prefix:
        figures = {}
        with log_server.LogServer(address, 443, True) as server:
            server.behave(status="accept", count_only=True)
            out = run(prefix, ["client", address, RECORDS])
            server.wait_records(RECORDS, timeout=60)
            connection = server.snapshot()[0]
            figures["client_records"] = connection["record_count"]
            span = connection["last_record"] - connection["first_record"]
            figures["client_rate"] = connection["record_count"] / span if span > 0 else float("inf")
            figures["log_call_reading"] = out[0]
            figures["stop"] = out[1]
        counting = CountingTlsServer(address)
        try:
            run(prefix, ["bare", address, counting.port, RECORDS])
            deadline = time.time() + 60
            while counting.bytes < RECORDS * 400 and time.time() < deadline:
                time.sleep(0.1)
            span = counting.last - counting.first
            figures["bare_records"] = counting.bytes // 400
            figures["bare_rate"] = figures["bare_records"] / span if span > 0 else float("inf")
        finally:
            counting.close()
        with log_server.LogServer(address, 443, True) as server:
            server.behave(status="accept", stall="read")
            out = run(prefix, ["client", address, RECORDS])
            figures["log_call_stalled"] = out[0]
        with tempfile.TemporaryDirectory() as folder:
            result = prefix.run([bench(), "logfile", str(RECORDS)], cwd=folder, timeout=300, check=False)
            figures["logfile_line"] = json.loads(result.stdout.decode().splitlines()[0])
    line = figures["logfile_line"]["median_us"]
    print("records through the logging thread: %d, %.0f records/s" % (figures["client_records"], figures["client_rate"]))
    print("bare blocking client:              %d, %.0f records/s" % (figures["bare_records"], figures["bare_rate"]))
    bench_report.result("logging records/s / bare TLS client", "%.0f records/s" % figures["client_rate"],
                        "%.0f records/s" % figures["bare_rate"], figures["client_rate"] / figures["bare_rate"], 0.25)
    for name in ("log_call_reading", "log_call_stalled", "logfile_line"):
        f = figures[name]
        print("%-18s median %8.2f us  p99 %8.2f us  max %9.2f us" % (name, f["median_us"], f["p99_us"], f["max_us"]))
    for name, label in (("log_call_reading", "reading"), ("log_call_stalled", "stalled")):
        median = figures[name]["median_us"]
        bench_report.result("median Log / one log line, %s" % label, "%.2f us" % median, "%.2f us" % line,
                            median / line, 1, at_most=True)
    print("stop after the records: %.2f s (joined %s)" % (figures["stop"]["seconds"], figures["stop"]["joined"]))


if __name__ == "__main__":
    main()
