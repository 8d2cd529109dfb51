"""Dask for real: a distributed.LocalCluster with two worker processes reads a
CSV of 200,000 numbers in several partitions and places them with
telgeo.pandas.place_frame as the README shows; the answers must be
tel-geo-batch's for the same file."""

import csv
import io
import random

import dask.dataframe
import distributed
import numpy
import pytest

import telgeo
import telgeo.pandas
from conftest import BUILD_DIR, assert_same_answers, frame_answers, run_batch

NUMBERS = 200_000
PARTITIONS = 4

LAYOUTS = [
    lambda a, e, l, r: f"({a}) {e}-{l}",
    lambda a, e, l, r: f"+1 {a} {e} {l}",
    lambda a, e, l, r: f"1-{a}-{e}-{l}",
    lambda a, e, l, r: f"{a}.{e}.{l}",
    lambda a, e, l, r: f"{a}{e}{l}",
    lambda a, e, l, r: f"1-{a}-{e}-{l} x{r.randrange(1, 10000)}",
    lambda a, e, l, r: f"{a}-{e}-{l} ext. {r.randrange(1, 1000)}",
    lambda a, e, l, r: f"{a},{e},{l}",
    lambda a, e, l, r: f"＋１ {a} {e} {l}",
    lambda a, e, l, r: f"{a}{e}",
    lambda a, e, l, r: r.choice(["911", "+44 20 7946 0958", "n/a", "555-0100", "1-800-FLOWERS"]),
]


@pytest.fixture(scope="module")
def numbers_csv(tmp_path_factory):
    rng = random.Random(5)
    path = tmp_path_factory.mktemp("dask") / "calls.csv"
    with open(path, "w", encoding="utf-8", newline="") as out:
        writer = csv.writer(out)
        writer.writerow(["call", "phone"])
        for call in range(NUMBERS):
            layout = rng.choice(LAYOUTS)
            writer.writerow([call, layout(rng.randrange(200, 1000), f"{rng.randrange(1000):03d}",
                                          f"{rng.randrange(10000):04d}", rng)])
    return path


def read_calls(path):
    # Blocks a little smaller than a quarter, so that no rounding makes fewer.
    return dask.dataframe.read_csv(path, dtype={"phone": object},
                                   blocksize=path.stat().st_size // (PARTITIONS + 1))


@pytest.fixture(scope="module")
def client():
    # On the loopback, the dashboard on any free port.
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=":0") as cluster:
        with distributed.Client(cluster) as client:
            yield client


def test_a_cluster_places_as_the_batch(client, numbers_csv):
    calls = read_calls(numbers_csv)
    assert calls.npartitions >= PARTITIONS
    placed = calls.map_partitions(telgeo.pandas.place_frame, "phone",
                                  meta=telgeo.pandas.place_frame(calls._meta, "phone"))
    result = placed.compute().reset_index(drop=True)
    # Partitions with categories of their own would concatenate as objects.
    assert list(result.dtypes) == list(placed._meta.dtypes)

    batch = run_batch("-c", "phone", str(numbers_csv))
    rows = list(csv.reader(io.StringIO(batch.stdout.decode(), newline="")))
    assert rows[0] == ["call", "phone", *telgeo.ANSWER_FIELDS]
    table = numpy.array(rows[1:], dtype=object)
    numbers = table[:, 1]
    assert list(result["call"].astype(str)) == list(table[:, 0])
    expected = {field: table[:, 2 + at] for at, field in enumerate(telgeo.ANSWER_FIELDS)}
    assert_same_answers(frame_answers(result, telgeo.ANSWER_FIELDS), expected, numbers)


def test_a_placer_passed_to_the_workers_loads_once_in_each(client, numbers_csv):
    calls = read_calls(numbers_csv)
    placer = telgeo.Placer(BUILD_DIR)
    placed = calls.map_partitions(telgeo.pandas.place_frame, "phone", fields="status", placer=placer,
                                  meta=telgeo.pandas.place_frame(calls._meta, "phone", fields="status"))
    counts = placed["status"].value_counts().compute()
    assert counts.sum() == NUMBERS
    loaded = client.run(lambda: sorted(telgeo._loaded_placers))
    assert len(loaded) == 2
    assert all(directories == [placer.directory] for directories in loaded.values())
