"""What the tests of tel-geo-serve share: a small table of answers, the
built server started on a free loopback port and stopped, plain HTTP
requests to it, and tel-geo-batch's answers to hold its own against.

The tests run under CTest (tests/CMakeLists.txt) with these set:
  TELGEO_SERVE        tel-geo-serve
  TELGEO_BATCH        tel-geo-batch
  TELGEO_SOURCE_DIR   the source tree, which holds the page the server embeds
Every server listens on 127.0.0.1 only, and is stopped by its test.
"""

import http.client
import json
import os
import re
import signal
import subprocess
import time
from pathlib import Path

SERVE = os.path.abspath(os.environ["TELGEO_SERVE"])
BATCH = os.path.abspath(os.environ["TELGEO_BATCH"])
SOURCE_DIR = Path(os.environ["TELGEO_SOURCE_DIR"])
HOST = "127.0.0.1"

# A table of answers of a few rows: an exchange under its area code's row,
# an area code of two zones, toll-free numbers without a place.
TABLE = """prefix,place,code,country,time_zone,zone_source,kind
212,New York,NY,US,America/New_York,area-code,fixed-line-or-mobile
418,Quebec,QC,CA,America/Toronto,area-code,fixed-line-or-mobile
418368,Gaspé,QC,CA,America/Toronto,exchange,fixed-line-or-mobile
208,Idaho,ID,US,America/Boise America/Los_Angeles,area-code,fixed-line-or-mobile
709,Newfoundland,NL,CA,America/St_Johns,area-code,fixed-line-or-mobile
800,,,,,,toll-free
"""

# Numbers written as people write them, each placed by the table above or
# refused by the number rules.
NUMBERS = [
    "(212) 555-0100", "+1 418 368 2000", "418-200-0000", "1-800-FLOWERS", "911",
    "+44 20 7946 0000", "(208) 300-0000", "709 256 0000", "212/555/0100",
    "\uff12\uff11\uff12\uff15\uff15\uff15\uff10\uff11\uff10\uff10", "tel:+1-212-555-0100",
    "(312) 555-0100", "", "2125550100.0", "212 555 0100 x12",
]


def write_table(directory, text=TABLE, name="tel-geo-answers.csv"):
    path = Path(directory) / name
    path.write_text(text, encoding="utf-8")
    return path


class Server:
    """The built tel-geo-serve on a free loopback port, its standard error
    kept in a file beside the table."""

    def __init__(self, table, *arguments):
        self.log_path = Path(table).parent / f"serve-{time.monotonic_ns()}.log"
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen(
            [SERVE, "-t", str(table), "--listen", f"{HOST}:0", "--threads", "2", *arguments],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.log)
        self.port = None
        deadline = time.monotonic() + 60
        while self.port is None:
            match = re.search(rb"at http://127\.0\.0\.1:(\d+)/", self.log_path.read_bytes())
            if match:
                self.port = int(match.group(1))
            elif self.process.poll() is not None or time.monotonic() > deadline:
                self.process.kill()
                raise AssertionError("the server did not start:\n" + self.log_text())
            else:
                time.sleep(0.02)

    def log_text(self):
        return self.log_path.read_bytes().decode("utf-8", "replace")

    def wait_for_log(self, pattern, seconds=30):
        """Waits until the log holds `pattern` (a regular expression)."""
        deadline = time.monotonic() + seconds
        while not re.search(pattern, self.log_text()):
            assert time.monotonic() < deadline, f"no {pattern!r} in the log:\n{self.log_text()}"
            time.sleep(0.02)

    def connection(self, timeout=30):
        return http.client.HTTPConnection(HOST, self.port, timeout=timeout)

    def request(self, method, path, body=None, headers=None):
        """(status, headers as a dict of lower-case names, body bytes) on a
        connection of its own."""
        connection = self.connection()
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, {k.lower(): v for k, v in response.getheaders()}, response.read()
        finally:
            connection.close()

    def json(self, method, path, body=None, headers=None):
        status, _, data = self.request(method, path, body, headers)
        return status, json.loads(data)

    def signal(self, number):
        self.process.send_signal(number)

    def stop(self, seconds=30):
        """SIGTERM, and the exit status."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(timeout=seconds)
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            self.log.close()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.stop()


def batch(table, numbers, *arguments):
    """tel-geo-batch's output for `numbers`, one a line."""
    result = subprocess.run(
        [BATCH, "-t", str(table), "-q", *arguments], input="".join(n + "\n" for n in numbers).encode(),
        capture_output=True, check=True)
    return result.stdout


def batch_json(table, numbers, *arguments):
    """tel-geo-batch --json's rows for `numbers`, as objects."""
    return [json.loads(line) for line in batch(table, numbers, "--json", *arguments).splitlines()]
