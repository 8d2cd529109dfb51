"""tel-geo-serve's page in a real browser: headless Chromium driven by
Selenium, against the built server on a loopback port with the shipped data.
What the page shows and downloads is held against tel-geo-batch's own
answers for the same numbers, byte for byte where the page writes CSV.

CTest runs it (tests/CMakeLists.txt) with these set:
  TELGEO_SERVE        tel-geo-serve
  TELGEO_BATCH        tel-geo-batch
  TELGEO_BUILD_DIR    the build tree, which holds the shipped table of answers
  TELGEO_SOURCE_DIR   the source tree, which holds the page
  TELGEO_PAGE_OUTPUT  where the screenshots are written (page.png, page-narrow.png)

Nothing here is skipped: a browser that cannot start fails the test, with
what is missing.
"""

import base64
import csv
import io
import json
import os
import re
import socket
import subprocess
import time
import urllib.request
from pathlib import Path

import pytest

try:
    from selenium import webdriver
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError as missing:  # reported by the browser fixture, as a failure
    webdriver = None
    SELENIUM_MISSING = str(missing)

SERVE = os.environ["TELGEO_SERVE"]
BATCH = os.environ["TELGEO_BATCH"]
BUILD_DIR = os.environ["TELGEO_BUILD_DIR"]
PAGE = Path(os.environ["TELGEO_SOURCE_DIR"]) / "tools/tel-geo-serve/page/index.html"
OUTPUT = Path(os.environ["TELGEO_PAGE_OUTPUT"])

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
# Headless, and quiet: no request of the browser's own leaves the machine.
CHROMIUM_ARGUMENTS = [
    "--headless=new", "--disable-dev-shm-usage", "--window-size=1280,900",
    "--no-proxy-server", "--no-first-run", "--no-default-browser-check",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-default-apps", "--disable-domain-reliability",
    "--disable-client-side-phishing-detection",
    "--disable-features=Translate,OptimizationHints,MediaRouter",
]
# The driver and the server are reached on the loopback, never through a proxy.
for variable in ("http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"):
    os.environ.pop(variable, None)
os.environ["NO_PROXY"] = os.environ["no_proxy"] = "127.0.0.1,localhost"

WAIT = 60  # seconds at most for anything the page waits on; not a measure

THREE = ["(212) 555-0100", "1-800-FLOWERS", "(208) 300-0000"]


# ---- the server, the browser, tel-geo-batch ----

def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def answering(url, process):
    """Whether the server at url answers, waiting while it starts."""
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        if process.poll() is not None:
            return False
        try:
            with opener.open(url, timeout=2):
                return True
        except OSError:
            time.sleep(0.1)
    return False


@pytest.fixture(scope="module")
def server(tmp_path_factory):
    """The base URL of tel-geo-serve on a free loopback port."""
    log = tmp_path_factory.mktemp("serve") / "stderr"
    for _ in range(3):  # another process may take the port first
        port = free_port()
        with open(log, "wb") as errors:
            process = subprocess.Popen(
                [SERVE, "-d", BUILD_DIR, "--listen", f"127.0.0.1:{port}", "-q"],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors)
        url = f"http://127.0.0.1:{port}/"
        if answering(url, process):
            break
        process.kill()
        process.wait()
    else:
        pytest.fail(f"{SERVE} did not answer on 127.0.0.1: {log.read_text()}", pytrace=False)
    yield url
    process.terminate()
    process.wait(timeout=WAIT)


@pytest.fixture(scope="module")
def browser(tmp_path_factory):
    if webdriver is None:
        pytest.fail(f"Selenium is missing (Debian's python3-selenium): {SELENIUM_MISSING}",
                    pytrace=False)
    downloads = tmp_path_factory.mktemp("downloads")
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in CHROMIUM_ARGUMENTS:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses root
    options.add_experimental_option("prefs", {
        "download.default_directory": str(downloads), "download.prompt_for_download": False})
    try:
        driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    except (WebDriverException, OSError) as error:
        pytest.fail(f"headless Chromium could not start ({CHROMIUM} driven by {CHROMEDRIVER}, "
                    f"Debian's chromium and chromium-driver): {error}", pytrace=False)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": str(downloads)})
    driver.downloads = downloads
    yield driver
    driver.quit()


@pytest.fixture(scope="module")
def output():
    OUTPUT.mkdir(parents=True, exist_ok=True)
    return OUTPUT


def get_json(url):
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    with opener.open(url, timeout=WAIT) as response:
        return json.load(response)


def batch(arguments, stdin):
    """tel-geo-batch's CSV output for stdin (bytes), on the build's data."""
    done = subprocess.run([BATCH, "-q", "-d", BUILD_DIR, *arguments], input=stdin,
                          capture_output=True)
    assert done.returncode in (0, 1), done.stderr.decode()  # 1: irregular records, all placed
    return done.stdout


def batch_lines(numbers, fields):
    return batch(["-f", ",".join(fields)], "".join(n + "\n" for n in numbers).encode())


def csv_rows(data):
    return list(csv.reader(io.StringIO(data.decode(), newline="")))


# ---- the page ----

def open_page(driver, url, width=None):
    if width:
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": 800, "deviceScaleFactor": 1, "mobile": True})
    else:
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
    driver.get(url)
    WebDriverWait(driver, WAIT).until(
        lambda d: d.find_elements(By.CSS_SELECTOR, "#fields input[type=checkbox]"))


def checked_fields(driver):
    return driver.execute_script(
        "return [...document.querySelectorAll('#fields input:checked')].map(b => b.value)")


def set_fields(driver, wanted):
    for box in driver.find_elements(By.CSS_SELECTOR, "#fields input[type=checkbox]"):
        if box.is_enabled() and box.is_selected() != (box.get_attribute("value") in wanted):
            box.click()


def wait_placed(driver, total):
    """Waits until the page has placed all `total` numbers, or shows an error."""
    done = f"Placed {total:,} of {total:,} numbers"

    def finished(d):
        return (d.find_element(By.ID, "status").text.startswith(done)
                and d.find_element(By.ID, "place").is_enabled()) \
            or d.find_element(By.ID, "error").text
    WebDriverWait(driver, WAIT).until(finished)
    assert driver.find_element(By.ID, "error").text == ""


def shown_table(driver):
    """The table's header and rows, a blank between the lines of a cell (as
    the batch's CSV joins an array)."""
    return driver.execute_script("""
        const t = document.getElementById('answers');
        const text = (c) => c.innerText.split('\\n').join(' ');
        return [[...t.tHead.rows[0].cells].map(text),
                [...t.tBodies[0].rows].map(r => [...r.cells].map(text))];""")


def screenshot(driver, path):
    """The whole page, not only the window's part of it."""
    size = driver.execute_cdp_cmd("Page.getLayoutMetrics", {})["cssContentSize"]
    shot = driver.execute_cdp_cmd("Page.captureScreenshot", {
        "format": "png", "captureBeyondViewport": True,
        "clip": {"x": 0, "y": 0, "width": size["width"], "height": size["height"], "scale": 1}})
    path.write_bytes(base64.b64decode(shot["data"]))


def download(driver, button, name):
    """Clicks (or, given a key, presses on) the button; the file's bytes."""
    path = driver.downloads / name
    path.unlink(missing_ok=True)
    if isinstance(button, str):
        ActionChains(driver).send_keys(button).perform()
    else:
        button.click()
    partial = path.with_name(name + ".crdownload")
    WebDriverWait(driver, WAIT).until(lambda d: path.exists() and not partial.exists())
    return path.read_bytes()


# ---- the tests ----

def test_the_server_serves_this_page_which_loads_nothing_from_elsewhere(server):
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    with opener.open(server, timeout=WAIT) as response:
        assert response.headers.get_content_type() == "text/html"
        served = response.read()
    assert served == PAGE.read_bytes()
    text = served.decode()
    assert not re.search(r"""(src|href|action)\s*=\s*["']?(https?:)?//""", text)
    assert not re.search(r"""(fetch|import)\s*\(\s*["'`](https?:)?//""", text)
    assert "@import" not in text and "url(" not in text


def test_three_numbers_shown_and_downloaded_as_the_batch_writes_them(browser, server, output):
    listed = get_json(server + "v1/fields")
    open_page(browser, server)
    # The boxes are the server's fields, its default ones checked; every row
    # begins with the number.
    boxes = browser.find_elements(By.CSS_SELECTOR, "#fields input[type=checkbox]")
    assert [b.get_attribute("value") for b in boxes] == listed["fields"]
    fields = ["number"] + [f for f in listed["fields"] if f in listed["default"] and f != "number"]
    assert checked_fields(browser) == fields

    browser.find_element(By.ID, "numbers").send_keys("\n".join(THREE))
    browser.find_element(By.ID, "place").click()
    wait_placed(browser, 3)
    assert "1 not-found" in browser.find_element(By.ID, "status").text

    header, rows = shown_table(browser)
    expected = csv_rows(batch_lines(THREE, fields))
    assert header == expected[0] == fields
    assert rows == expected[1:]
    shown = {row[0]: dict(zip(header, row)) for row in rows}
    assert (shown["(212) 555-0100"]["place"], shown["(212) 555-0100"]["status"]) == ("New York", "found")
    assert (shown["1-800-FLOWERS"]["place"], shown["1-800-FLOWERS"]["status"]) == ("", "not-found")
    assert shown["(208) 300-0000"]["status"] == "found" and shown["(208) 300-0000"]["place"]
    # Everything the page loaded came from the server.
    loaded = browser.execute_script(
        "return performance.getEntriesByType('resource').map(e => e.name)")
    assert loaded and all(name.startswith(server) for name in loaded), loaded
    screenshot(browser, output / "page.png")

    saved = download(browser, browser.find_element(By.ID, "download"), "numbers-answers.csv")
    assert saved == batch_lines(THREE, fields)


# Fields chosen by the boxes, and what tel-geo-batch -f gives for them.
FIELD_CHOICES = [
    pytest.param(["place", "status"], id="two"),
    pytest.param(["status", "zone_source", "time_zone", "e164"], id="zone-source-asked"),
    pytest.param([], id="the-number-alone"),
]


@pytest.mark.parametrize("chosen", FIELD_CHOICES)
def test_the_fields_chosen_are_the_columns(browser, server, chosen):
    listed = get_json(server + "v1/fields")
    open_page(browser, server)
    set_fields(browser, chosen)
    fields = ["number"] + [f for f in listed["fields"] if f in chosen]
    numbers = THREE + ["(850) 200-0000", "(850) 201-0000", "911"]
    browser.find_element(By.ID, "numbers").send_keys("\n".join(numbers))
    browser.find_element(By.ID, "place").click()
    wait_placed(browser, len(numbers))
    header, rows = shown_table(browser)
    expected = batch_lines(numbers, fields)
    assert [header, *rows] == csv_rows(expected)
    assert download(browser, browser.find_element(By.ID, "download"), "numbers-answers.csv") == expected


def test_the_keyboard_alone_places_and_downloads(browser, server):
    listed = get_json(server + "v1/fields")
    open_page(browser, server)

    def focused():
        return browser.execute_script("""
            const e = document.activeElement;
            return [e.id || e.value, getComputedStyle(e).outlineStyle];""")

    keys = ActionChains(browser)
    keys.send_keys(Keys.TAB).perform()
    assert focused() == ["numbers", "solid"]  # the list is the first stop, its focus shown
    ActionChains(browser).send_keys(Keys.ENTER.join(THREE)).perform()
    ActionChains(browser).key_down(Keys.CONTROL).send_keys(Keys.ENTER).key_up(Keys.CONTROL).perform()
    wait_placed(browser, 3)
    fields = checked_fields(browser)
    _, rows = shown_table(browser)
    assert rows == csv_rows(batch_lines(THREE, fields))[1:]

    # On from the list, in the order the page reads: the file, each field but
    # the number (always given, so not a stop), the button that places, then
    # the download (Stop is off once done); each stop's focus shown.
    stops = []
    while len(stops) < 40 and (not stops or stops[-1][0] != "download"):
        ActionChains(browser).send_keys(Keys.TAB).perform()
        stops.append(focused())
    assert [stop[0] for stop in stops] == \
        ["file", *[f for f in listed["fields"] if f != "number"], "place", "download"]
    assert all(stop[1] == "solid" for stop in stops), stops
    saved = download(browser, Keys.ENTER, "numbers-answers.csv")
    assert saved == batch_lines(THREE, fields)


def assert_controls_named(driver):
    controls = driver.find_elements(By.CSS_SELECTOR, "input, select, textarea, button")
    unnamed = [c.get_attribute("id") or c.get_attribute("value")
               for c in controls if c.is_displayed() and not c.accessible_name.strip()]
    assert unnamed == []


def test_every_control_has_a_name_and_the_news_is_announced(browser, server):
    open_page(browser, server)
    assert_controls_named(browser)  # and those of a file's, in the CSV tests
    assert browser.find_element(By.ID, "status-box").get_attribute("aria-live") == "polite"
    assert browser.find_element(By.ID, "error").get_attribute("role") == "alert"
    region = browser.find_element(By.CSS_SELECTOR, ".table-wrap")
    assert region.accessible_name == "Answers" and region.get_attribute("tabindex") == "0"


def test_a_narrow_window_scrolls_the_table_not_the_page(browser, server, output):
    listed = get_json(server + "v1/fields")
    open_page(browser, server, width=375)
    set_fields(browser, listed["fields"])  # every field: the widest table
    browser.find_element(By.ID, "numbers").send_keys("\n".join(THREE))
    browser.find_element(By.ID, "place").click()
    wait_placed(browser, 3)
    widths = browser.execute_script("""
        const page = document.documentElement, wrap = document.querySelector('.table-wrap');
        return [innerWidth, page.scrollWidth, wrap.clientWidth, wrap.scrollWidth];""")
    assert widths[0] == 375
    assert widths[1] <= widths[0], f"the page scrolls sideways: {widths}"
    assert widths[3] > widths[2], f"the table is not wider than its container: {widths}"
    screenshot(browser, output / "page-narrow.png")

    # The time fields, which answer for the moment of asking, have their forms.
    header, rows = shown_table(browser)
    new_york = dict(zip(header, rows[0]))
    assert re.fullmatch(r"[+-]\d\d:\d\d", new_york["utc_offset"])
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d", new_york["local_time"])
    assert new_york["callable"] in ("yes", "no")
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", new_york["callable_from"])
    assert dict(zip(header, rows[1]))["callable"] == ""  # toll-free: no zone


# CSV files as exports have them: a quoted header name with a comma, quotes
# and a line end inside a quoted field (of the numbers' column too), a short record, a
# longer one, an empty line, a column named as an answer field (named
# place_2 then), a place outside ASCII.
CONTACT_RECORDS = [['"Ortiz, Ana"', "(212) 555-0100", "office"],
                   ['"Two ""quoted""\nlines"', "1-800-FLOWERS"],
                   ["Ada", '"(208) 300-\n0000"', "lab"],
                   [],
                   ["Gaston", "+1 418 368 2000", "home", '"extra, field"'],
                   ["Nobody"]]
CONTACT_HEADER = ["name", '"Phone, main"', "place"]
# The numbers' column as the page sends it: a line end in it made a blank.
CONTACT_NUMBERS = ["(212) 555-0100", "1-800-FLOWERS", "(208) 300- 0000", "", "+1 418 368 2000", ""]


def contacts(separator, header=True):
    records = [CONTACT_HEADER] * header + CONTACT_RECORDS
    return "".join(separator.join(record) + "\r\n" for record in records)


# name, the file's bytes, how it reaches the page, whether it has no header,
# the columns the page offers, the one picked, tel-geo-batch's arguments.
CSV_FILES = [
    pytest.param(contacts(",").encode(), "chosen", False, ["name", "Phone, main", "place"],
                 "Phone, main", ["-c", "Phone, main"], id="comma-chosen"),
    pytest.param(("\ufeff" + contacts(";")).encode("utf-16-le"), "dropped", False,
                 ["name", "Phone, main", "place"], "Phone, main", ["-s", ";", "-c", "Phone, main"],
                 id="semicolon-utf16-dropped"),
    pytest.param(contacts(",", header=False).encode(), "chosen", True,
                 ["column 1", "column 2", "column 3"], "column 2", ["-H", "-c", "2"],
                 id="no-header"),
]


def give_file(driver, path, how):
    if how == "chosen":
        driver.find_element(By.ID, "file").send_keys(str(path))
    else:
        driver.execute_script("""
            const bytes = Uint8Array.from(atob(arguments[0]), c => c.charCodeAt(0));
            const dropped = new DataTransfer();
            dropped.items.add(new File([bytes], arguments[1], {type: 'text/csv'}));
            document.body.dispatchEvent(new DragEvent('drop',
                {dataTransfer: dropped, bubbles: true, cancelable: true}));""",
            base64.b64encode(path.read_bytes()).decode(), path.name)
    WebDriverWait(driver, WAIT).until(lambda d: d.find_element(By.ID, "column").is_displayed())


@pytest.mark.parametrize("data, how, no_header, offered, picked, arguments", CSV_FILES)
def test_a_csv_files_column_placed_and_the_file_downloaded_with_its_answers(
        browser, server, tmp_path, data, how, no_header, offered, picked, arguments):
    path = tmp_path / "contacts.csv"
    path.write_bytes(data)
    open_page(browser, server)
    give_file(browser, path, how)
    if no_header:
        browser.find_element(By.ID, "no-header").click()
    assert_controls_named(browser)
    column = Select(browser.find_element(By.ID, "column"))
    assert [o.text for o in column.options] == offered
    assert column.first_selected_option.text == ("column 1" if no_header else "Phone, main")
    column.select_by_visible_text(picked)
    browser.find_element(By.ID, "place").click()
    wait_placed(browser, len(CONTACT_RECORDS))

    fields = checked_fields(browser)
    answers = batch([*arguments, "-f", ",".join(fields[1:])], data)
    header, rows = shown_table(browser)
    expected = csv_rows(answers)
    if not no_header:
        assert expected[0][:4] == ["name", "Phone, main", "place", "e164"]
        assert "place_2" in expected[0]
        expected = expected[1:]
    width = len(CONTACT_HEADER)  # the file's own columns come first in the batch's rows
    assert header == fields
    assert [row[0] for row in rows] == CONTACT_NUMBERS
    assert [row[1:] for row in rows] == [row[width:width + len(fields) - 1] for row in expected]
    saved = download(browser, browser.find_element(By.ID, "download-file"),
                     "contacts-with-answers.csv")
    assert saved == answers


def test_a_long_list_goes_in_batches_and_its_rows_in_order(browser, server):
    areas = ["212", "208", "416", "800", "876", "345", "850"]
    # 12,000: more than the server takes in one request.
    numbers = [f"{areas[i % len(areas)]}-{200 + i % 700}-{i % 10000:04d}" for i in range(12000)]
    open_page(browser, server)
    browser.execute_script("document.getElementById('numbers').value = arguments[0]",
                           "\n".join(numbers))
    browser.find_element(By.ID, "place").click()
    wait_placed(browser, len(numbers))
    fields = checked_fields(browser)
    shown = browser.execute_script(
        "return [...document.querySelectorAll('#answers tbody tr')].map(r => r.cells[0].textContent)")
    assert shown == numbers[:10000]  # the table stops there
    assert browser.find_element(By.ID, "shown-note").is_displayed()
    saved = download(browser, browser.find_element(By.ID, "download"), "numbers-answers.csv")
    assert saved == batch_lines(numbers, fields)


def test_the_servers_error_is_shown_and_what_was_placed_kept(browser, server):
    # A number past the server's limit of a body goes alone, after those
    # before it have been placed.
    huge = "2" * (1 << 20)
    open_page(browser, server)
    browser.execute_script("document.getElementById('numbers').value = arguments[0]",
                           "\n".join(THREE[:2] + [huge, THREE[2]]))
    browser.find_element(By.ID, "place").click()
    WebDriverWait(browser, WAIT).until(lambda d: d.find_element(By.ID, "error").text)
    error = browser.find_element(By.ID, "error").text
    assert error.startswith("Stopped after 2 of 4 numbers: the server answered 413"), error
    assert browser.find_element(By.ID, "status").text.startswith("Placed 2 of 4 numbers")
    _, rows = shown_table(browser)
    assert [row[0] for row in rows] == THREE[:2]
    assert browser.find_element(By.ID, "download").is_enabled()
    assert browser.find_element(By.ID, "place").is_enabled()


def test_stop_ends_the_run_before_its_next_batch(browser, server):
    open_page(browser, server)
    browser.execute_script("document.getElementById('numbers').value = arguments[0]",
                           "\n".join(THREE * 1000))
    # Stop pressed before the first batch's answer can come.
    browser.execute_script("""
        document.getElementById('place').click();
        document.getElementById('stop').click();""")
    WebDriverWait(browser, WAIT).until(lambda d: d.find_element(By.ID, "place").is_enabled())
    assert browser.find_element(By.ID, "status").text == "Stopped after 0 of 3,000 numbers."
    assert browser.find_element(By.ID, "error").text == ""
    assert shown_table(browser)[1] == []
    assert not browser.find_element(By.ID, "download").is_enabled()
