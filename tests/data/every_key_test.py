#!/usr/bin/env python3
"""tel-geo-batch's whole answers against tel-geo's display, for every key.

    every_key_test.py LOOKUP_EVERY_KEY BUILD_DIR

For every key 200200 to 999999, the place tel-geo-batch gives from the
shipped table of answers, transliterated and cut as the importer makes the
lookup's table, is the place tel-geo shows, with the same code; a key is
found by one exactly when it is by the other.  Every placed key also has its
country and time zone, and says where the zones came from.  LOOKUP_EVERY_KEY speaks for tel-geo (one process for
every key); on a sample of keys tel-geo itself is run to hold it to that.
"""

import csv
import io
import pathlib
import random
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "data"))
from nanp_import.table import cut_place, transliterate  # noqa: E402  (the lookup's place text)

PLACE_LENGTH = 10
CODE_LENGTH = 2
NOT_FOUND = "\r\n Not Found in Index File \r\n"
SHOWN_BEFORE = "\r\n Location = "
SHOWN_AFTER = "\r\n\r\n"
ZONE_SOURCES = ("exchange", "area-code")


def keys():
    return [f"{area_code}{exchange}" for area_code in range(200, 1000)
            for exchange in range(200, 1000)]


def lookup_shows(every_key, build_dir, all_keys):
    """{key: what tel-geo writes for it}, from lookup_every_key's output."""
    text = subprocess.run([every_key], cwd=build_dir, check=True,
                          stdout=subprocess.PIPE).stdout.decode("utf-8")
    shows = {}
    at = 0
    for i, key in enumerate(all_keys):
        assert text.startswith(key, at), f"at key {key}: {text[at:at + 40]!r}"
        at += len(key)
        end = text.find(all_keys[i + 1] + "\r\n", at) if i + 1 < len(all_keys) else len(text)
        assert end >= 0, f"after key {key}"
        shows[key] = text[at:end]
        at = end
    return shows


def lookup_answer(shown):
    """(place, code) as tel-geo shows them, or None for not found."""
    if shown == NOT_FOUND:
        return None
    assert shown.startswith(SHOWN_BEFORE) and shown.endswith(SHOWN_AFTER), repr(shown)
    location = shown[len(SHOWN_BEFORE):-len(SHOWN_AFTER)]
    # Ten characters of place and two of code, a blank between them when
    # the display splits them.
    if len(location) == PLACE_LENGTH + 1 + CODE_LENGTH and location[PLACE_LENGTH] == " ":
        location = location[:PLACE_LENGTH] + location[PLACE_LENGTH + 1:]
    assert len(location) == PLACE_LENGTH + CODE_LENGTH, repr(shown)
    return location[:PLACE_LENGTH].rstrip(" "), location[PLACE_LENGTH:]


def batch_answers(build_dir, all_keys):
    done = subprocess.run(
        [str(build_dir / "tel-geo-batch"), "-d", str(build_dir), "-q",
         "-f", "number,place,code,country,time_zone,zone_source,status"],
        input="".join(key + "\n" for key in all_keys).encode(), check=True,
        stdout=subprocess.PIPE)
    rows = list(csv.DictReader(io.StringIO(done.stdout.decode("utf-8"), newline="")))
    assert [row["number"] for row in rows] == all_keys
    return rows


def main():
    every_key = str(pathlib.Path(sys.argv[1]).resolve())
    build_dir = pathlib.Path(sys.argv[2]).resolve()
    all_keys = keys()
    shows = lookup_shows(every_key, build_dir, all_keys)
    failures = []
    found = cut = 0
    for row in batch_answers(build_dir, all_keys):
        key = row["number"]
        lookup = lookup_answer(shows[key])
        if lookup is None:
            if row["status"] != "not-found" or row["place"] or row["code"]:
                failures.append(f"{key}: tel-geo finds nothing, tel-geo-batch wrote {row}")
            continue
        found += 1
        shown_place = cut_place(transliterate(row["place"]))
        cut += len(row["place"]) > PLACE_LENGTH
        if row["status"] != "found" or (shown_place, row["code"]) != lookup:
            failures.append(f"{key}: tel-geo shows {lookup}, tel-geo-batch wrote {row}")
        elif not row["country"] or not row["time_zone"]:
            failures.append(f"{key}: placed without a country or time zone: {row}")
        elif row["zone_source"] not in ZONE_SOURCES:
            failures.append(f"{key}: placed without where its zones came from: {row}")

    # lookup_every_key speaks for tel-geo: on a sample of keys, tel-geo
    # writes exactly what it wrote.
    sample = random.Random(20261213).sample(all_keys, 300) + [all_keys[0], all_keys[-1]]
    for key in sample:
        looked = subprocess.run([str(build_dir / "tel-geo"), key], cwd=build_dir,
                                stdout=subprocess.PIPE)
        if looked.returncode != 0 or looked.stdout.decode("utf-8") != shows[key]:
            failures.append(f"{key}: tel-geo wrote {looked.stdout!r}, not {shows[key]!r}")

    # The shipped table places many keys and leaves many out.
    if not 10000 < found < len(all_keys) - 10000:
        failures.append(f"{found} of {len(all_keys)} keys found")
    for failure in failures[:20]:
        print("FAIL", failure)
    print(f"{len(all_keys)} keys, {found} found, {cut} with a place longer than "
          f"{PLACE_LENGTH} characters; {len(failures)} failure(s)")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
