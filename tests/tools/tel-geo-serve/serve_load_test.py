"""tel-geo-serve under a bounded load on the loopback: many kept-alive
connections at once for a few seconds, every answer held against
tel-geo-batch's for the same numbers, none failed; and tables swapped by
SIGHUP under that load, no answer mixing two tables."""

import hashlib
import json
import os
import random
import re
import signal
import threading
import time
import urllib.parse

from serve_support import TABLE, Server, batch_json, write_table

CONNECTIONS = 32
SECONDS = 3  # of load, each test
JSON_HEADERS = {"Content-Type": "application/json"}


def numbers_to_place(count, seed):
    generator = random.Random(seed)
    shapes = ["({a}) {e}-{l}", "+1 {a} {e} {l}", "{a}.{e}.{l}", "1{a}{e}{l}", "{a}-{e}-{l} x7"]
    numbers = []
    for _ in range(count):
        area = generator.choice(["212", "418", "208", "709", "800", "312", "999"])
        exchange = "368" if generator.random() < 0.2 else str(generator.randrange(200, 1000))
        line = f"{generator.randrange(10000):04d}"
        numbers.append(generator.choice(shapes).format(a=area, e=exchange, l=line))
    return numbers + ["911", "+44 20 7946 0000", "not a number"]


def run_clients(server, work, connections=CONNECTIONS, busy=lambda: False):
    """`work(connection, generator)` over and over on each of `connections`
    kept-alive connections for SECONDS, and for as long as `busy()` after
    that (a minute at most); the failures and the count done."""
    failures = []
    done = [0] * connections
    started = time.monotonic()

    def going():
        elapsed = time.monotonic() - started
        return elapsed < SECONDS or (busy() and elapsed < 60)

    def client(index):
        generator = random.Random(index)
        connection = server.connection()
        try:
            while going() and len(failures) < 10:
                work(connection, generator)
                done[index] += 1
        except Exception as exception:  # each is a failed request
            failures.append(repr(exception))
        finally:
            connection.close()

    threads = [threading.Thread(target=client, args=(i,)) for i in range(connections)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return failures, sum(done)


def get(connection, method, path, body=None, headers=None):
    connection.request(method, path, body=body, headers=headers or {})
    response = connection.getresponse()
    data = response.read()
    assert response.status == 200, data
    return json.loads(data)


def test_kept_alive_connections_get_the_batch_answers(tmp_path):
    table = write_table(tmp_path)
    numbers = numbers_to_place(400, 1)
    expected = dict(zip(numbers, batch_json(table, numbers)))
    with Server(table, "-q") as server:
        def work(connection, generator):
            if generator.random() < 0.7:
                number = generator.choice(numbers)
                answer = get(connection, "GET", "/v1/numbers/" + urllib.parse.quote(number, safe=""))
                assert answer == expected[number], number
            else:
                chosen = generator.sample(numbers, 100)
                answers = get(connection, "POST", "/v1/numbers", json.dumps({"numbers": chosen}),
                              JSON_HEADERS)
                assert answers == {"answers": [expected[number] for number in chosen]}

        failures, done = run_clients(server, work)
        assert failures == []
        assert done > CONNECTIONS
        _, _, metrics = server.request("GET", "/metrics")
        errors = re.findall(rb'^telgeo_http_requests_total\{[^}]*status="(?!200)\d+"\} \S+$', metrics, re.M)
        assert errors == []


def test_reloads_under_load_never_mix_two_tables(tmp_path):
    table = write_table(tmp_path)
    other = TABLE
    for old, new in [("New York", "Gotham"), ("Quebec", "Kebec"), ("Gaspé", "Gaspe"),
                     ("Idaho", "Idaho B"), ("Newfoundland", "Terre-Neuve")]:
        other = other.replace(old, new)
    texts = [TABLE, other]
    sums = [hashlib.sha256(text.encode()).hexdigest() for text in texts]
    chosen = ["212 555 0100", "418 368 2000", "418 200 0000", "208 300 0000", "709 256 0000"] * 20
    expected = [{"answers": batch_json(write_table(tmp_path, text, f"table-{i}.csv"), chosen, "-f", "place")}
                for i, text in enumerate(texts)]
    body = json.dumps({"numbers": chosen, "fields": "place"})
    seen = [0, 0]
    with Server(table, "-q") as server:
        def work(connection, _):
            answers = get(connection, "POST", "/v1/numbers", body, JSON_HEADERS)
            assert answers in expected, "an answer mixes two tables"
            seen[expected.index(answers)] += 1

        def reload_over_and_over():
            for reload in range(1, 7):
                staged = tmp_path / "staged.csv"
                staged.write_text(texts[reload % 2], encoding="utf-8")
                os.replace(staged, table)  # whole, never a table half written
                server.signal(signal.SIGHUP)
                # Each reload is logged with the table's checksum.
                server.wait_for_log(r"(reloaded .*\n.*){%d}" % reload)
                assert server.log_text().rstrip().endswith(sums[reload % 2] + ")")

        reloader = threading.Thread(target=reload_over_and_over)
        reloader.start()
        failures, done = run_clients(server, work, connections=16, busy=reloader.is_alive)
        reloader.join()
        assert failures == []
        assert seen[0] > 0 and seen[1] > 0
