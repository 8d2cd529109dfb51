"""tel-geo-serve against clients that break the rules or its limits: each
gets its 4xx or a closed connection, and the server goes on answering
everyone else."""

import json
import os
import random
import re
import signal
import socket
import subprocess
import time

import pytest

from serve_support import HOST, SERVE, Server, write_table

REQUEST_TIMEOUT = 2  # seconds: --request-timeout


@pytest.fixture(scope="module")
def server(tmp_path_factory):
    table = write_table(tmp_path_factory.mktemp("table"))
    with Server(table, "--request-timeout", str(REQUEST_TIMEOUT)) as running:
        yield running


def exchange(server, data, read_timeout=30):
    """Sends `data` on a connection of its own and reads until the server
    closes it or the reply is whole: (status or None, the bytes read)."""
    with socket.create_connection((HOST, server.port), timeout=read_timeout) as connection:
        try:
            connection.sendall(data)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the server may cut a request off before it is all sent
        return read_reply(connection)


def read_reply(connection):
    received = b""
    while True:
        try:
            chunk = connection.recv(65536)
        except ConnectionResetError:
            break
        if not chunk:
            break
        received += chunk
        head, _, body = received.partition(b"\r\n\r\n")
        length = [line for line in head.split(b"\r\n") if line.lower().startswith(b"content-length:")]
        if length and len(body) >= int(length[0].split(b":")[1]):
            break
    if not received.startswith(b"HTTP/1.1 "):
        return None, received
    return int(received[9:12]), received


def assert_still_serving(server):
    status, health = server.json("GET", "/v1/health")
    assert status == 200 and health["status"] == "ok"


def error_of(received):
    return json.loads(received.partition(b"\r\n\r\n")[2])["error"]


# Requests that are not HTTP/1.1 at all, or bend it: each is refused with
# 400 (or 505/501 where the parser names the fault so), or closed.
MALFORMED = [
    ("no-version", b"GET /v1/health\r\n\r\n"),
    ("http-2-preface", b"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n"),
    ("space-in-target", b"GET /v1/health now HTTP/1.1\r\nHost: x\r\n\r\n"),
    ("header-without-colon", b"GET /v1/health HTTP/1.1\r\nHost x\r\n\r\n"),
    ("two-lengths", b"POST /v1/numbers HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n911"),
    ("negative-length", b"POST /v1/numbers HTTP/1.1\r\nContent-Length: -3\r\n\r\n911"),
    ("bad-chunk", b"POST /v1/numbers HTTP/1.1\r\nContent-Type: text/plain\r\n"
                  b"Transfer-Encoding: chunked\r\n\r\nzz\r\n911\r\n0\r\n\r\n"),
    ("nul-in-header", b"GET /v1/health HTTP/1.1\r\nHost: a\x00b\r\n\r\n"),
]


@pytest.mark.parametrize("data", [pytest.param(data, id=name) for name, data in MALFORMED])
def test_malformed_requests_are_refused(server, data):
    status, received = exchange(server, data)
    assert status in (400, None), received
    if status is not None:
        assert error_of(received)["status"] == 400
    assert_still_serving(server)


def test_random_bytes_are_refused(server):
    generator = random.Random(20261214)
    for _ in range(20):
        data = bytes(generator.randrange(256) for _ in range(generator.randrange(1, 600))) + b"\r\n\r\n"
        status, received = exchange(server, data)
        assert status in (400, 414, 431, None), received
    assert_still_serving(server)


def test_a_long_header_is_refused(server):
    data = b"GET /v1/health HTTP/1.1\r\nHost: x\r\nX-Filler: " + b"a" * 100_000 + b"\r\n\r\n"
    status, received = exchange(server, data)
    assert status == 431, received
    assert_still_serving(server)


def test_a_long_target_is_refused(server):
    data = b"GET /v1/numbers/" + b"2" * 100_000 + b" HTTP/1.1\r\nHost: x\r\n\r\n"
    status, received = exchange(server, data)
    assert status == 414, received
    assert_still_serving(server)


def test_a_megabyte_number_is_refused(server):
    body = json.dumps({"numbers": ["2" * 1_048_576]}).encode()
    head = b"POST /v1/numbers HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n"
    status, received = exchange(server, head % len(body) + body)
    assert status == 413, received
    assert "1048576 bytes" in error_of(received)["message"]
    assert_still_serving(server)


def test_a_hundred_thousand_numbers_are_refused(server, tmp_path):
    body = json.dumps({"numbers": ["212 555 0100"] * 100_000}).encode()
    status, _, reply = server.request("POST", "/v1/numbers", body, {"Content-Type": "application/json"})
    assert status == 413, reply
    # Within a larger body limit, it is the count that is refused.
    with Server(write_table(tmp_path), "--max-body", str(4 << 20)) as roomy:
        status, _, reply = roomy.request("POST", "/v1/numbers", body, {"Content-Type": "application/json"})
        assert status == 413
        assert "more than 10000 numbers" in json.loads(reply)["error"]["message"]
    assert_still_serving(server)


def test_a_chunked_body_over_the_limit_is_refused(server):
    chunk = b"212 555 0100\n" * 4096
    data = (b"POST /v1/numbers HTTP/1.1\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n" +
            (b"%x\r\n" % len(chunk) + chunk + b"\r\n") * 40 + b"0\r\n\r\n")
    status, received = exchange(server, data)
    assert status == 413, received[:200]
    assert_still_serving(server)


def test_a_chunked_body_within_the_limit_is_answered(server):
    data = (b"POST /v1/numbers HTTP/1.1\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n"
            b"Connection: close\r\n\r\n4\r\n911\n\r\nd\r\n212 555 0100\n\r\n0\r\n\r\n")
    status, received = exchange(server, data)
    assert status == 200, received
    answers = json.loads(received.partition(b"\r\n\r\n")[2])["answers"]
    assert [answer["number"] for answer in answers] == ["911", "212 555 0100"]


def test_a_post_without_a_length_is_refused(server):
    status, received = exchange(server, b"POST /v1/numbers HTTP/1.1\r\nContent-Type: text/plain\r\n\r\n")
    assert status == 411, received


def test_a_slow_client_is_cut_off_at_the_deadline_for_the_whole_request(server):
    """A byte every half second keeps any per-read timeout from firing; the
    request as a whole is still cut off once its deadline passes: the
    connection is closed, and the log says why."""
    request = (b"POST /v1/numbers HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: 200\r\n\r\n" +
               b"212 555 0100\n" * 15 + b"12345")
    sent = 0
    with socket.create_connection((HOST, server.port), timeout=30) as connection:
        connection.settimeout(0.5)
        status = None
        while sent < len(request):
            try:
                connection.sendall(request[sent:sent + 1])
                sent += 1
            except (BrokenPipeError, ConnectionResetError):
                break
            try:
                if connection.recv(1, socket.MSG_PEEK):
                    break  # the server has answered
            except socket.timeout:
                continue
        connection.settimeout(30)
        status, received = read_reply(connection)
    assert (status, received) == (None, b"")
    server.wait_for_log(r'"- \(not received whole within %d ms\)" 408' % (REQUEST_TIMEOUT * 1000))
    # Cut off well before the request could have arrived whole.
    assert sent < len(request) // 2
    assert_still_serving(server)


def test_an_idle_connection_left_open_does_not_hold_others(server):
    with socket.create_connection((HOST, server.port)) as idle:
        idle.sendall(b"GET /v1/hea")
        assert_still_serving(server)


def test_a_client_that_leaves_mid_reply_does_not_stop_the_server(server):
    numbers = "\n".join(["(212) 555-0100"] * 10_000).encode()
    for _ in range(5):
        connection = socket.create_connection((HOST, server.port))
        connection.sendall(b"POST /v1/numbers HTTP/1.1\r\nContent-Type: text/plain\r\n"
                           b"Content-Length: %d\r\n\r\n" % len(numbers) + numbers)
        assert connection.recv(100).startswith(b"HTTP/1.1 200")
        # Gone with a reset, most of the reply unread.
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        connection.close()
    assert_still_serving(server)
    status, _, reply = server.request("POST", "/v1/numbers", numbers, {"Content-Type": "text/plain"})
    assert status == 200 and len(json.loads(reply)["answers"]) == 10_000


def test_pipelined_requests_are_answered_in_order(server):
    data = (b"GET /v1/numbers/911?fields=number HTTP/1.1\r\nHost: x\r\n\r\n"
            b"GET /v1/numbers/212?fields=number HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
    with socket.create_connection((HOST, server.port), timeout=30) as connection:
        connection.sendall(data)
        received = b""
        while chunk := connection.recv(65536):
            received += chunk
    assert received.count(b"HTTP/1.1 200") == 2
    assert received.index(b'"911"') < received.index(b'"212"')


@pytest.mark.skipif(os.environ.get("TELGEO_SANITIZED") == "1",
                    reason="the sanitizers' run-time opens a pipe of its own to check a call, "
                           "and this test leaves the server no descriptor for it")
def test_running_out_of_descriptors_does_not_stop_it(tmp_path):
    """Past its limit of open files the server cannot take connections; it
    says so, and takes them again once clients have closed theirs."""
    table = write_table(tmp_path)
    arguments = ["-t", str(table), "--listen", f"{HOST}:0", "--threads", "1", "-q"]
    log_path = tmp_path / "descriptors.log"
    with open(log_path, "wb") as log:
        process = subprocess.Popen(["bash", "-c", 'ulimit -n 64 && exec "$@"', "-", SERVE, *arguments],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log)
    try:
        deadline = time.monotonic() + 60
        while not (match := re.search(rb"at http://127\.0\.0\.1:(\d+)/", log_path.read_bytes())):
            assert process.poll() is None and time.monotonic() < deadline, log_path.read_text()
            time.sleep(0.02)
        port = int(match.group(1))
        clients = [socket.create_connection((HOST, port), timeout=30) for _ in range(100)]
        while b"cannot take a connection" not in log_path.read_bytes():
            assert time.monotonic() < deadline, log_path.read_text()
            time.sleep(0.02)
        for client in clients:
            client.close()
        with socket.create_connection((HOST, port), timeout=30) as connection:
            connection.sendall(b"GET /v1/health HTTP/1.1\r\nConnection: close\r\n\r\n")
            status, _ = read_reply(connection)
        assert status == 200
        log = log_path.read_text()
        assert log.count("cannot take a connection") == 1
        assert log.index("cannot take a connection") < log.index("taking connections again")
    finally:
        process.send_signal(signal.SIGTERM)
        assert process.wait(timeout=30) == 0
