"""tel-geo-serve's routes, each answer held against tel-geo-batch's for the
same numbers, and each refusal's status and message."""

import hashlib
import json
import os
import re
import subprocess
import urllib.parse

import pytest

from serve_support import NUMBERS, SERVE, SOURCE_DIR, Server, batch, batch_json, write_table

JSON_HEADERS = {"Content-Type": "application/json"}


@pytest.fixture(scope="module")
def table(tmp_path_factory):
    return write_table(tmp_path_factory.mktemp("table"))


@pytest.fixture(scope="module")
def server(table):
    with Server(table, "--max-numbers", "50", "--max-body", "4096") as running:
        yield running


def number_path(number, query=""):
    return "/v1/numbers/" + urllib.parse.quote(number, safe="") + query


# What a request asks beside its numbers, and the batch's options for the same.
ASKED = [
    pytest.param({}, [], id="default"),
    pytest.param({"fields": "place,number,status"}, ["-f", "place,number,status"], id="fields"),
    pytest.param({"fields": "number,zone_source,utc_offset,local_time,callable,callable_from,callable_until",
                  "at": "2026-12-14T13:30:00Z"},
                 ["-f", "number,zone_source,utc_offset,local_time,callable,callable_from,callable_until",
                  "--at", "2026-12-14T13:30:00Z"], id="at-an-instant"),
    pytest.param({"fields": "callable,callable_from", "at": "1797255000", "window": "09:00-20:00"},
                 ["-f", "callable,callable_from", "--at", "1797255000", "--window", "09:00-20:00"],
                 id="window"),
    pytest.param({"fields": "callable,callable_from", "at": "2026-03-08T06:59:59Z"},
                 ["-f", "callable,callable_from", "--at", "2026-03-08T06:59:59Z"], id="clocks-change"),
]


@pytest.mark.parametrize("asked,options", ASKED)
def test_one_number_is_the_batch_row(server, table, asked, options):
    query = "?" + urllib.parse.urlencode(asked) if asked else ""
    numbers = [number for number in NUMBERS if number]
    expected = batch_json(table, numbers, *options)
    for number, row in zip(numbers, expected):
        status, headers, body = server.request("GET", number_path(number, query))
        assert status == 200, body
        assert headers["content-type"] == "application/json"
        assert json.loads(body) == row, number


@pytest.mark.parametrize("asked,options", ASKED)
def test_a_json_list_is_the_batch_rows_in_order(server, table, asked, options):
    body = json.dumps({"numbers": NUMBERS, **asked})
    status, answers = server.json("POST", "/v1/numbers", body, JSON_HEADERS)
    assert status == 200, answers
    assert answers == {"answers": batch_json(table, NUMBERS, *options)}


def test_fields_may_be_a_json_list_and_numbers_json_numbers(server, table):
    body = '{"fields": ["number", "place"], "numbers": [2125550100, 4183682000, 2125550100.0]}'
    status, answers = server.json("POST", "/v1/numbers", body, JSON_HEADERS)
    assert status == 200
    assert answers == {"answers": batch_json(
        table, ["2125550100", "4183682000", "2125550100.0"], "-f", "number,place")}


@pytest.mark.parametrize("line_end", ["\n", "\r\n", "\r"])
def test_lines_of_text_in_csv_out_are_the_batch_output(server, table, line_end):
    numbers = [number for number in NUMBERS if number]  # a last empty line is no number
    text = line_end.join(numbers) + line_end
    for query, options in [("", []), ("?fields=number,code,kind", ["-f", "number,code,kind"])]:
        status, headers, body = server.request(
            "POST", "/v1/numbers" + query, text.encode(),
            {"Content-Type": "text/plain; charset=utf-8", "Accept": "text/csv"})
        assert status == 200
        assert headers["content-type"] == "text/csv; charset=utf-8"
        assert body == batch(table, numbers, *options)


def test_lines_of_text_in_json_out(server, table):
    status, answers = server.json("POST", "/v1/numbers", "212 555 0100\n418 368 2000",
                                  {"Content-Type": "text/plain"})
    assert status == 200
    assert answers == {"answers": batch_json(table, ["212 555 0100", "418 368 2000"])}


def test_accept_chooses_csv_only_when_it_names_it(server):
    for accept, csv in [("text/csv", True), ("application/json, text/csv;q=0.5", True),
                        ("text/csv;q=0", False), ("*/*", False), ("application/json", False)]:
        status, headers, _ = server.request("POST", "/v1/numbers", '{"numbers": ["911"]}',
                                            {**JSON_HEADERS, "Accept": accept})
        assert status == 200
        assert headers["content-type"].startswith("text/csv" if csv else "application/json"), accept


CONTACTS = """name,phone,place
"Ortiz, Ana",(212) 555-0100,office
Gaston,+1 418 368 2000,home
Bob,(208) 300-0000 x3,
Eve,555-0100
"Quote ""Q"" now",911,"two
lines"
"""


@pytest.mark.parametrize("query,options", [
    ("?column=phone", ["-c", "phone"]),
    ("?column=2", ["-c", "2"]),
    ("?column=%20PHONE%20", ["-c", " PHONE "]),
    ("?column=phone&fields=place,code,callable&at=2026-12-14T13:30:00Z",
     ["-c", "phone", "-f", "place,code,callable", "--at", "2026-12-14T13:30:00Z"]),
])
def test_a_csv_table_is_the_batch_table(server, table, tmp_path, query, options):
    contacts = tmp_path / "contacts.csv"
    contacts.write_text(CONTACTS, encoding="utf-8")
    for accept, json_rows in [("text/csv", False), ("application/json", True)]:
        status, headers, body = server.request("POST", "/v1/numbers" + query, CONTACTS.encode(),
                                               {"Content-Type": "text/csv", "Accept": accept})
        assert status == 200, body
        expected = batch(table, [], *options, *(["--json"] if json_rows else []), str(contacts))
        if json_rows:
            assert json.loads(body) == {"answers": [json.loads(line) for line in expected.splitlines()]}
        else:
            assert body == expected


def test_fields_lists_every_askable_field_and_the_defaults(server, table):
    status, fields = server.json("GET", "/v1/fields")
    assert status == 200
    assert list(fields) == ["fields", "default"]
    default = batch(table, ["911"]).decode().splitlines()[0].split(",")
    assert fields["default"] == default
    assert fields["fields"][:len(default)] == default
    for name in fields["fields"]:  # each one may be asked for
        assert server.request("GET", number_path("911", "?fields=" + name))[0] == 200, name


def test_health_names_the_table_and_its_checksum(server, table):
    status, health = server.json("GET", "/v1/health")
    assert status == 200
    assert health["status"] == "ok"
    assert health["table"] == str(table)
    assert health["rows"] == len(table.read_text().splitlines()) - 1
    assert health["sha256"] == hashlib.sha256(table.read_bytes()).hexdigest()


def test_the_page_is_the_embedded_file(server):
    status, headers, body = server.request("GET", "/")
    assert status == 200
    assert headers["content-type"] == "text/html; charset=utf-8"
    assert body == (SOURCE_DIR / "tools/tel-geo-serve/page/index.html").read_bytes()


def test_head_is_get_without_the_body(server):
    for path in ["/", "/v1/fields", number_path("212 555 0100")]:
        _, get_headers, get_body = server.request("GET", path)
        status, headers, body = server.request("HEAD", path)
        assert status == 200 and body == b""
        assert headers["content-length"] == str(len(get_body))
        assert headers["content-type"] == get_headers["content-type"]


def metric(text, name, **labels):
    wanted = ",".join(f'{key}="{value}"' for key, value in labels.items())
    pattern = re.escape(name + ("{" + wanted + "}" if wanted else "")) + r" (\S+)$"
    match = re.search(pattern, text, re.M)
    return float(match.group(1)) if match else 0.0


def test_metrics_count_requests_latency_and_numbers(table):
    with Server(table) as fresh:
        fresh.request("GET", number_path("212 555 0100"))
        fresh.request("GET", "/nowhere")
        fresh.request("POST", "/v1/numbers", '{"numbers": ["212 555 0100", "(312) 555-0100", "911"]}',
                      JSON_HEADERS)
        status, headers, body = fresh.request("GET", "/metrics")
        assert status == 200
        assert headers["content-type"].startswith("text/plain; version=0.0.4")
        text = body.decode()
        assert metric(text, "telgeo_http_requests_total", route="/v1/numbers/{number}", status="200") == 1
        assert metric(text, "telgeo_http_requests_total", route="/v1/numbers", status="200") == 1
        assert metric(text, "telgeo_http_requests_total", route="other", status="404") == 1
        assert metric(text, "telgeo_numbers_placed_total", status="found") == 2
        assert metric(text, "telgeo_numbers_placed_total", status="not-found") == 1
        assert metric(text, "telgeo_numbers_placed_total", status="invalid") == 1
        # Three requests answered before this one; the buckets only grow.
        assert metric(text, "telgeo_http_request_duration_seconds_count") == 3
        buckets = [float(count) for count in re.findall(
            r'^telgeo_http_request_duration_seconds_bucket\{le="[^"]+"\} (\S+)$', text, re.M)]
        assert buckets == sorted(buckets) and buckets[-1] == 3
        assert re.search(r'le="\+Inf"', text)
        for line in text.splitlines():  # the exposition format's three kinds of line
            assert re.match(r'^(# (HELP|TYPE) \w+ .+|\w+(\{\w+="[^"]*"(,\w+="[^"]*")*\})? \S+)$', line), line


# A request that is refused: its method, target, headers and body, and the
# status and a part of the message it gets.
REFUSALS = [
    ("no-route", "GET", "/v1/nowhere", {}, None, 404, "no such route"),
    ("no-number", "GET", "/v1/numbers/", {}, None, 404, "no such route"),
    ("path-under-a-number", "GET", "/v1/numbers/212/5550100", {}, None, 404, "no such route"),
    ("absolute-target", "GET", "http://127.0.0.1/v1/fields", {}, None, 400, "must be a path"),
    ("post-to-fields", "POST", "/v1/fields", JSON_HEADERS, "{}", 405, "takes GET and HEAD"),
    ("get-a-list", "GET", "/v1/numbers", {}, None, 405, "takes POST"),
    ("delete-a-number", "DELETE", "/v1/numbers/911", {}, None, 405, "takes GET"),
    ("untyped-body", "POST", "/v1/numbers", {}, "911", 415, "untyped"),
    ("xml-body", "POST", "/v1/numbers", {"Content-Type": "application/xml"}, "<a/>", 415, "application/xml"),
    ("latin-1-body", "POST", "/v1/numbers", {"Content-Type": "text/plain; charset=iso-8859-1"}, "911", 415,
     "UTF-8"),
    ("malformed-json", "POST", "/v1/numbers", JSON_HEADERS, '{"numbers": [911', 400, "malformed JSON"),
    ("truncated-json", "POST", "/v1/numbers", JSON_HEADERS, '{"numbers": ["911"', 400, "malformed JSON"),
    ("json-not-an-object", "POST", "/v1/numbers", JSON_HEADERS, '["911"]', 400, "a JSON object"),
    ("json-without-numbers", "POST", "/v1/numbers", JSON_HEADERS, '{"fields": "place"}', 400, "no \"numbers\""),
    ("numbers-not-a-list", "POST", "/v1/numbers", JSON_HEADERS, '{"numbers": "911"}', 400, "must be an array"),
    ("a-number-an-object", "POST", "/v1/numbers", JSON_HEADERS, '{"numbers": [{}]}', 400, "cannot be an object"),
    ("a-number-null", "POST", "/v1/numbers", JSON_HEADERS, '{"numbers": [null]}', 400, "cannot be null"),
    ("unknown-member", "POST", "/v1/numbers", JSON_HEADERS, '{"numbers": [], "field": "x"}', 400,
     "no member \"field\""),
    ("member-twice", "POST", "/v1/numbers", JSON_HEADERS, '{"numbers": [], "numbers": []}', 400, "twice"),
    ("fields-in-query-and-body", "POST", "/v1/numbers?fields=place", JSON_HEADERS,
     '{"numbers": [], "fields": "code"}', 400, "both in the query and in the body"),
    ("unknown-parameter", "GET", "/v1/numbers/911?field=place", {}, None, 400, "no parameter \"field\""),
    ("parameter-twice", "GET", "/v1/numbers/911?at=1&at=2", {}, None, 400, "given twice"),
    ("parameter-on-fields", "GET", "/v1/fields?x=1", {}, None, 400, "takes none"),
    ("bad-percent", "GET", "/v1/numbers/212%G1", {}, None, 400, "two hexadecimal digits"),
    ("cut-percent", "GET", "/v1/numbers/212%2", {}, None, 400, "two hexadecimal digits"),
    ("number-not-utf-8", "GET", "/v1/numbers/212%FF5550100", {}, None, 400, "not UTF-8"),
    ("line-not-utf-8", "POST", "/v1/numbers", {"Content-Type": "text/plain"}, b"911\n212\xc3(", 400,
     "line 2 is not UTF-8"),
    ("json-not-utf-8", "POST", "/v1/numbers", JSON_HEADERS, b'{"numbers": ["212\xff"]}', 400, "malformed JSON"),
    ("unknown-field", "GET", "/v1/numbers/911?fields=place,city", {}, None, 422, "no field \"city\""),
    ("field-twice", "GET", "/v1/numbers/911?fields=place,place", {}, None, 422, "twice"),
    ("unknown-field-in-a-list", "POST", "/v1/numbers", JSON_HEADERS, '{"numbers": [], "fields": ["town"]}',
     422, "no field \"town\""),
    ("unreadable-instant", "GET", "/v1/numbers/911?fields=callable&at=tomorrow", {}, None, 422, "at tomorrow"),
    ("instant-without-offset", "GET", "/v1/numbers/911?at=2026-12-14T13:30:00", {}, None, 422, "offset"),
    ("window-backwards", "GET", "/v1/numbers/911?window=21:00-08:00", {}, None, 422, "window"),
    ("too-many-json-numbers", "POST", "/v1/numbers", JSON_HEADERS, json.dumps({"numbers": ["1"] * 51}), 413,
     "more than 50 numbers"),
    ("too-many-lines", "POST", "/v1/numbers", {"Content-Type": "text/plain"}, "1\n" * 51, 413,
     "more than 50 numbers"),
    ("csv-without-column", "POST", "/v1/numbers", {"Content-Type": "text/csv"}, "phone\n911\n", 400,
     "needs ?column="),
    ("csv-no-such-column", "POST", "/v1/numbers?column=tel", {"Content-Type": "text/csv"}, "phone\n911\n", 422,
     "no column tel in the header, which has 1 column: \"phone\""),
    ("csv-stray-quote", "POST", "/v1/numbers?column=1", {"Content-Type": "text/csv"}, 'phone\n91"1\n', 400,
     "line 2: "),
    ("csv-record-too-long", "POST", "/v1/numbers?column=1", {"Content-Type": "text/csv"}, "phone\n911,1\n", 400,
     "line 2: 2 fields, the header 1"),
    ("csv-number-field", "POST", "/v1/numbers?column=1&fields=number", {"Content-Type": "text/csv"},
     "phone\n911\n", 422, "the number is its own column"),
    ("csv-column-on-json", "POST", "/v1/numbers?column=1", JSON_HEADERS, '{"numbers": []}', 400,
     "no parameter \"column\""),
    ("too-many-records", "POST", "/v1/numbers?column=1", {"Content-Type": "text/csv"}, "phone\n" + "1\n" * 51,
     413, "more than 50 numbers"),
    ("body-too-large", "POST", "/v1/numbers", JSON_HEADERS, " " * 4097, 413, "passes 4096 bytes"),
]


@pytest.mark.parametrize("method,target,headers,body,status,message",
                         [pytest.param(*case[1:], id=case[0]) for case in REFUSALS])
def test_refusals(server, method, target, headers, body, status, message):
    got, reply_headers, reply = server.request(method, target, body, headers)
    assert got == status, reply
    assert reply_headers["content-type"] == "application/json"
    error = json.loads(reply)["error"]
    assert error["status"] == status
    assert message in error["message"]
    if status == 405:
        assert reply_headers["allow"] in ("GET, HEAD", "POST")


def readme_examples():
    """The README's section on tel-geo-serve: each fenced block of a curl
    command with the block after it, what it prints; and the contacts.csv
    that the batch's section makes."""
    readme = (SOURCE_DIR / "README.md").read_text(encoding="utf-8")
    section = readme[readme.index("## Over HTTP"):]
    section = section[:section.index("\n## ")]
    blocks = re.findall(r"^```\n(.*?)^```$", section, re.S | re.M)
    examples = [(command.strip(), printed) for command, printed in zip(blocks, blocks[1:])
                if command.startswith("curl ")]
    contacts = re.search(r"^    \$ cat contacts.csv\n((?:    [^$].*\n)+)", readme, re.M).group(1)
    return examples, contacts.replace("\n    ", "\n")[4:]


def test_the_readme_examples_print_what_they_show(tmp_path):
    examples, contacts = readme_examples()
    assert len(examples) >= 3
    (tmp_path / "contacts.csv").write_text(contacts, encoding="utf-8")
    table = os.path.join(os.environ["TELGEO_BUILD_DIR"], "tel-geo-answers.csv")
    with Server(table) as shipped:
        for command, printed in examples:
            command = command.replace("127.0.0.1:8080", f"127.0.0.1:{shipped.port}")
            result = subprocess.run(["bash", "-c", command], cwd=tmp_path, capture_output=True, check=True)
            assert result.stdout.decode() + "\n" == printed or result.stdout.decode() == printed, command


# Command lines and tables that stop the server before it listens: the
# arguments (TABLE stands for the good table), the exit status and the message.
START_MISTAKES = [
    ("port-too-large", ["-t", "TABLE", "--listen", "127.0.0.1:65536"], 2, "--listen takes ADDRESS:PORT"),
    ("no-port", ["-t", "TABLE", "--listen", "127.0.0.1"], 2, "--listen takes ADDRESS:PORT"),
    ("not-an-address", ["-t", "TABLE", "--listen", "nowhere:8080"], 2, "not an IP address"),
    ("no-threads", ["-t", "TABLE", "--threads", "0"], 2, "--threads takes a whole number from 1"),
    ("body-limit-too-small", ["-t", "TABLE", "--max-body", "10"], 2, "--max-body takes a whole number from 64"),
    ("directory-and-table", ["-t", "TABLE", "-d", "."], 2, "-d and -t do not go together"),
    ("an-operand", ["-t", "TABLE", "table.csv"], 2, "takes no operands; try --help"),
    ("no-table", ["-t", "missing.csv"], 1, "missing.csv: No such file or directory"),
    ("bad-table", ["-t", "BAD"], 1, "bad.csv:3: "),
]


@pytest.mark.parametrize("arguments,status,message",
                         [pytest.param(*case[1:], id=case[0]) for case in START_MISTAKES])
def test_mistakes_stop_it_before_it_listens(table, tmp_path, arguments, status, message):
    bad = write_table(tmp_path, "prefix,place,code\n212,New York,NY\n21,Short,NY\n", "bad.csv")
    arguments = [str(table) if a == "TABLE" else str(bad) if a == "BAD" else a for a in arguments]
    result = subprocess.run([SERVE, "--listen", "127.0.0.1:0", *arguments],
                            cwd=tmp_path, capture_output=True, timeout=60)
    assert result.returncode == status, result.stderr
    assert message in result.stderr.decode()
    assert b"serving" not in result.stderr
