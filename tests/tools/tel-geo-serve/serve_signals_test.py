"""tel-geo-serve's signals: SIGHUP serves a new table once it is read and
checked, and keeps the old one when the new one is bad; SIGTERM lets the
requests in flight finish, refuses those that begin after, and exits 0."""

import hashlib
import json
import re
import signal
import socket
import time

import pytest

from serve_support import HOST, TABLE, Server, write_table

JSON_HEADERS = {"Content-Type": "application/json"}


def place_of(server, number):
    status, answer = server.json("GET", "/v1/numbers/" + number.replace(" ", "%20"))
    assert status == 200
    return answer["place"]


def wait_until_in_flight(server, count):
    """Waits until the server has begun `count` requests besides the one
    that asks."""
    deadline = time.monotonic() + 30
    while True:
        _, _, text = server.request("GET", "/metrics")
        if re.search(rb"^telgeo_http_requests_in_flight %d$" % (count + 1), text, re.M):
            return
        assert time.monotonic() < deadline, text.decode()
        time.sleep(0.02)


def reload(server, table):
    """SIGHUP, and the wait for the table it should serve."""
    wanted = hashlib.sha256(table.read_bytes()).hexdigest()
    server.signal(signal.SIGHUP)
    server.wait_for_log("reloaded .*sha256 " + wanted)


def test_a_changed_table_is_served_after_sighup(tmp_path):
    table = write_table(tmp_path)
    with Server(table) as server:
        assert place_of(server, "212 555 0100") == "New York"
        write_table(tmp_path, TABLE.replace("New York", "Manhattan") + "312,Chicago,IL,US,America/Chicago,,\n")
        reload(server, table)
        assert place_of(server, "212 555 0100") == "Manhattan"
        assert place_of(server, "312 555 0100") == "Chicago"
        status, health = server.json("GET", "/v1/health")
        assert health["rows"] == 7
        assert health["sha256"] == hashlib.sha256(table.read_bytes()).hexdigest()


# Tables that are refused, each with the problem the log names at its line.
BAD_TABLES = [
    ("bad-prefix", TABLE + "21x,Nowhere,NY,US,,,\n", r":8: .*prefix"),
    ("prefix-twice", TABLE + "212,Again,NY,US,,,\n", r":8: "),
    ("bad-header", TABLE.replace("prefix,place", "prefix,town"), r":1: "),
    ("no-rows", TABLE.splitlines()[0] + "\n", r"no rows"),
    ("not-utf-8", TABLE.replace("Gaspé", "Gasp\udce9"), r":4: "),
]


@pytest.mark.parametrize("text,problem", [pytest.param(*case[1:], id=case[0]) for case in BAD_TABLES])
def test_a_bad_table_is_refused_and_the_old_one_kept(tmp_path, text, problem):
    table = write_table(tmp_path)
    old = hashlib.sha256(table.read_bytes()).hexdigest()
    with Server(table) as server:
        table.write_bytes(text.encode("utf-8", "surrogateescape"))
        server.signal(signal.SIGHUP)
        server.wait_for_log("reload refused; still serving .*sha256 " + old)
        assert problem.startswith("no") or str(table) in server.log_text()
        server.wait_for_log(problem)
        assert place_of(server, "212 555 0100") == "New York"
        status, health = server.json("GET", "/v1/health")
        assert health["sha256"] == old
        # A good table then still replaces it.
        write_table(tmp_path, TABLE.replace("New York", "NYC"))
        reload(server, table)
        assert place_of(server, "212 555 0100") == "NYC"
    assert server.process.returncode == 0


def test_a_missing_table_is_refused_and_the_old_one_kept(tmp_path):
    table = write_table(tmp_path)
    with Server(table) as server:
        table.unlink()
        server.signal(signal.SIGHUP)
        server.wait_for_log("reload refused")
        assert place_of(server, "418 368 2000") == "Gaspé"


def test_sigterm_lets_a_request_in_flight_finish(tmp_path):
    with Server(write_table(tmp_path)) as server:
        # A request in flight: its head and half its body sent.
        body = json.dumps({"numbers": ["212 555 0100", "418 368 2000"], "fields": "place"}).encode()
        in_flight = socket.create_connection((HOST, server.port), timeout=30)
        in_flight.sendall(b"POST /v1/numbers HTTP/1.1\r\nContent-Type: application/json\r\n"
                          b"Content-Length: %d\r\n\r\n" % len(body) + body[:10])
        # A kept-alive connection, idle between requests.
        idle = server.connection()
        idle.request("GET", "/v1/health")
        assert idle.getresponse().read()
        wait_until_in_flight(server, 1)

        server.signal(signal.SIGTERM)
        server.wait_for_log("stopping: 1 requests in flight")
        # No new connections; a request begun after the stop is refused.
        with pytest.raises(ConnectionRefusedError):
            socket.create_connection((HOST, server.port), timeout=30)
        idle.request("GET", "/v1/health")
        refused = idle.getresponse()
        assert refused.status == 503
        assert refused.getheader("Connection") == "close"
        assert json.loads(refused.read())["error"]["message"] == "the server is stopping"

        in_flight.sendall(body[10:])
        received = b""
        while chunk := in_flight.recv(65536):
            received += chunk
        head, _, reply = received.partition(b"\r\n\r\n")
        assert head.startswith(b"HTTP/1.1 200")
        assert b"Connection: close" in head
        assert json.loads(reply) == {"answers": [{"place": "New York"}, {"place": "Gaspé"}]}
        assert server.process.wait(timeout=30) == 0
        server.wait_for_log("stopped")


def test_sigterm_waits_only_so_long_for_a_request_that_never_finishes(tmp_path):
    with Server(write_table(tmp_path), "--stop-timeout", "1", "--request-timeout", "600") as server:
        stuck = socket.create_connection((HOST, server.port), timeout=30)
        stuck.sendall(b"POST /v1/numbers HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n\r\n")
        wait_until_in_flight(server, 1)
        server.signal(signal.SIGTERM)
        assert server.process.wait(timeout=30) == 0
        server.wait_for_log("requests still in flight are dropped")
        stuck.close()


def test_sigterm_with_nothing_in_flight_exits_at_once(tmp_path):
    server = Server(write_table(tmp_path))
    assert server.stop() == 0
    assert "stopping: 0 requests in flight" in server.log_text()
