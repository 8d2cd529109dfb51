"""telgeo's wheel as a user makes and installs it, never touching the network.

From a copy of the source tree (pyproject.toml, setup.py):
  1. python3 -m build --wheel --no-isolation: one wheel, for this Python,
     holding the package (the module, its stubs, its own table of answers
     and of the zones of ZIP codes),
     the project's version and the metadata, and nothing left of the build;
     twine check passes on it where twine is installed;
  2. pip install --no-index of the wheel, with its extras, into a fresh
     virtual environment that sees the system's NumPy, pandas and Dask:
     from a directory elsewhere, telgeo.Placer() places with the wheel's
     own data (a ZIP code's zone and the time fields too),
     Placer(directory) with a table of one's own, the current
     directory's table comes first, and telgeo.pandas and Dask place a
     frame; pip uninstall then leaves the environment as it was;
  3. pip install --no-build-isolation --no-index of the source tree itself,
     into another fresh environment, the same.
The copy of the source must be left as it was, and the build's temporary
files removed.  Exits 77 (skipped) where what makes a wheel is missing.

    wheel_test.py --source-dir DIR --cmake CMAKE
"""

import argparse
import email.parser
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import zipfile

SKIPPED = 77
PROBE = "212 555 0100"

# Run by each environment's python from a directory elsewhere:
# SITE OWN_DIRECTORY.
PLACE_ELSEWHERE = r"""
import os, sys
import telgeo, telgeo.pandas, pandas, dask.dataframe
site, own = sys.argv[1:]
package = os.path.join(site, "telgeo")
assert os.path.dirname(telgeo.__file__) == package, telgeo.__file__
assert os.path.dirname(telgeo._telgeo.__file__) == package, telgeo._telgeo.__file__
for typing in ("py.typed", "_telgeo.pyi"):
    assert os.path.isfile(os.path.join(package, typing)), typing
assert telgeo.data_directory() == os.path.join(package, "data"), telgeo.data_directory()

answer = telgeo.Placer().place("212 555 0100")
assert (answer.e164, answer.place, answer.code, answer.status) == \
    ("+12125550100", "New York", "NY", "found"), answer
timed = telgeo.Placer().place("208 300 0000", fields="time_zone,callable,local_time",
                              at="2026-12-14T13:30:00Z", postal_code=83814)
assert timed == {"time_zone": "America/Los_Angeles", "callable": "no",
                 "local_time": "2026-12-14T05:30:00-08:00"}, timed
assert telgeo.Placer(own).place("212 555 0100").place == "Own Town"

frame = pandas.DataFrame({"phone": ["(212) 555-0100", None, 4185550100]})
placed = telgeo.pandas.place_frame(frame, "phone")
assert list(placed.columns) == ["phone", *telgeo.ANSWER_FIELDS], list(placed.columns)
assert placed["status"].tolist() == ["found", "invalid", "found"], placed
assert placed["place"].isna().tolist() == [False, True, False], placed
assert placed.loc[0, "place"] == "New York", placed
partitions = dask.dataframe.from_pandas(frame, npartitions=2)
by_dask = partitions.map_partitions(telgeo.pandas.place_frame, "phone",
                                    meta=telgeo.pandas.place_frame(partitions._meta, "phone"))
answers = list(telgeo.ANSWER_FIELDS)
pandas.testing.assert_frame_equal(by_dask.compute(scheduler="sync")[answers], placed[answers])
print("placed in", package)
"""

# Run from the directory of a table of one's own, which comes first.
PLACE_IN_OWN_DIRECTORY = r"""
import telgeo
assert telgeo.data_directory() == ".", telgeo.data_directory()
assert telgeo.Placer().place("212 555 0100").place == "Own Town"
"""


class Failed(Exception):
    pass


def run(command, cwd=None, env=None):
    """Runs `command`; its output, or Failed with it."""
    done = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        raise Failed(f"{' '.join(map(str, command))} exited with {done.returncode}:\n{done.stdout}")
    return done.stdout


def check(condition, message):
    if not condition:
        raise Failed(message)


def project_version(source_dir):
    with open(os.path.join(source_dir, "CMakeLists.txt"), encoding="utf-8") as top:
        found = re.search(r"^project\(tel-geo VERSION ([0-9.]+) ", top.read(), re.MULTILINE)
    check(found, "CMakeLists.txt has no project(tel-geo VERSION ...) line")
    return found.group(1)


def files_under(directory):
    """Every file and directory under `directory`, relative to it."""
    found = set()
    for root, directories, files in os.walk(directory):
        for name in directories + files:
            found.add(os.path.relpath(os.path.join(root, name), directory))
    return found


def outermost(paths):
    """The paths of a set that are not inside another one, for a message."""
    shown = sorted(path for path in paths if os.path.dirname(path) not in paths)
    return f"{shown[:10]}{' ...' if len(shown) > 10 else ''} ({len(paths)} in all)"


def changes(before, after):
    """What became of a directory's files, for a message."""
    told = []
    if after - before:
        told.append(f"left {outermost(after - before)}")
    if before - after:
        told.append(f"removed {outermost(before - after)}")
    return " and ".join(told)


def copy_source(source_dir, copy):
    """The source tree as a clone has it: no .git, no build trees."""
    def left_out(directory, names):
        top = os.path.samefile(directory, source_dir)
        return [name for name in names if name == "__pycache__" or top and (
            name in (".git", "build", "out", "dist") or name.startswith("build-"))]
    shutil.copytree(source_dir, copy, ignore=left_out, symlinks=True)


def missing_prerequisite():
    """What this Python lacks to make a wheel with no network, or None."""
    for module, package in (("build", "python3-build"), ("setuptools", "python3-setuptools"),
                            ("wheel", "python3-wheel"), ("pybind11", "python3-pybind11"),
                            ("ensurepip", "python3-venv")):
        try:
            __import__(module)
        except ImportError:
            return f"{sys.executable} has no module {module} (Debian: {package})"
    return None


def own_table(wheel_table, directory):
    """A table of answers of one's own in `directory`: the shipped one with
    212's place renamed."""
    os.makedirs(directory)
    text = wheel_table.decode("utf-8")
    check("\n212,New York," in text, "the table has no row 212,New York")
    with open(os.path.join(directory, "tel-geo-answers.csv"), "w", encoding="utf-8", newline="") as out:
        out.write(text.replace("\n212,New York,", "\n212,Own Town,", 1))


def check_wheel(wheel, source_dir, version):
    """The wheel's name, files and metadata; its tables' bytes."""
    tag = f"cp{sys.version_info.major}{sys.version_info.minor}"
    name = os.path.basename(wheel)
    check(re.fullmatch(rf"telgeo-{re.escape(version)}-{tag}-{tag}-linux_\w+\.whl", name),
          f"the wheel {name} is not telgeo {version} for {tag} on Linux")
    with zipfile.ZipFile(wheel) as archive:
        names = set(archive.namelist())
        table = archive.read("telgeo/data/tel-geo-answers.csv")
        zip_zones = archive.read("telgeo/data/tel-geo-zip-zones.csv")
        own_data = archive.read("telgeo/_own_data.py").decode()
        metadata = email.parser.Parser().parsestr(
            archive.read(f"telgeo-{version}.dist-info/METADATA").decode())

    package_sources = files_under(os.path.join(source_dir, "python", "telgeo"))
    package = {f"telgeo/{path}" for path in package_sources
               if os.path.isfile(os.path.join(source_dir, "python", "telgeo", path))}
    package |= {"telgeo/_own_data.py", "telgeo/data/tel-geo-answers.csv",
                "telgeo/data/tel-geo-zip-zones.csv",
                "telgeo/_telgeo" + sysconfig.get_config_var("EXT_SUFFIX")}
    check({"telgeo/_telgeo.pyi", "telgeo/py.typed", "telgeo/__init__.py", "telgeo/pandas.py"} <= package,
          f"the source's package lacks its stubs or modules: {sorted(package)}")
    in_package = {name for name in names if name.startswith("telgeo/")}
    check(in_package == package,
          f"the wheel's package is not the source's and the build's files:\n"
          f"  not in the wheel: {sorted(package - in_package)}\n"
          f"  not expected: {sorted(in_package - package)}")
    dist_info = f"telgeo-{version}.dist-info/"
    check(all(name.startswith(dist_info) for name in names - in_package),
          f"the wheel holds more than the package and its dist-info: {sorted(names - in_package)}")
    for required in ("METADATA", "WHEEL", "RECORD", "LICENSE", "copyright"):
        check(dist_info + required in names, f"the wheel has no {dist_info}{required}")

    with open(os.path.join(source_dir, "data", "nanp-answers.csv"), "rb") as shipped:
        check(table == shipped.read(), "the wheel's table is not data/nanp-answers.csv")
    with open(os.path.join(source_dir, "data", "zip-zones.csv"), "rb") as shipped:
        check(zip_zones == shipped.read(), "the wheel's ZIP codes' zones are not data/zip-zones.csv")
    check(re.search(r'^DIRECTORY_FROM_PACKAGE = "data"$', own_data, re.MULTILINE),
          f"the wheel's telgeo does not look for its data in telgeo/data:\n{own_data}")

    check(metadata["Name"] == "telgeo" and metadata["Version"] == version,
          f"the metadata names {metadata['Name']} {metadata['Version']}")
    check(metadata["Requires-Python"] == ">=3.9", f"Requires-Python is {metadata['Requires-Python']}")
    check(metadata["License"] == "Apache-2.0" and metadata["Summary"],
          "the metadata has no licence or summary")
    requires = set(metadata.get_all("Requires-Dist"))
    for wanted in ("numpy", "pandas ; extra == 'pandas'", "dask[dataframe] ; extra == 'dask'",
                   "distributed ; extra == 'dask'"):
        check(wanted in requires, f"Requires-Dist lacks {wanted}: {sorted(requires)}")
    check(metadata["Description-Content-Type"] == "text/markdown", "the description is not Markdown")
    with open(os.path.join(source_dir, "python", "README.md"), encoding="utf-8") as readme:
        check(metadata.get_payload().strip() == readme.read().strip(),
              "the long description is not python/README.md")
    return table


def install_and_place(label, scratch, requirement, pip_options, environment, elsewhere, own):
    """A fresh environment; `requirement` installed, placed with, uninstalled."""
    print(f"== {label}", flush=True)
    venv = os.path.join(scratch, f"venv-{label.split()[0]}")
    run([sys.executable, "-m", "venv", "--system-site-packages", venv], env=environment)
    python = os.path.join(venv, "bin", "python")
    site = run([python, "-c", "import sysconfig; print(sysconfig.get_paths()['platlib'])"],
               env=environment).strip()
    before = files_under(site)

    print(run([python, "-m", "pip", "install", "--no-index", "--no-cache-dir", *pip_options,
               requirement], env=environment).splitlines()[-1])
    print(run([python, "-c", PLACE_ELSEWHERE, site, own], cwd=elsewhere, env=environment), end="")
    run([python, "-c", PLACE_IN_OWN_DIRECTORY], cwd=own, env=environment)

    run([python, "-m", "pip", "uninstall", "-y", "telgeo"], env=environment)
    after = files_under(site)
    check(after == before,
          f"pip uninstall {changes(before, after)} in {site}")
    print("uninstalled, nothing left", flush=True)


def check_left_as_it_was(source, source_files, temporary, what):
    """`what` left nothing in the copy of the source tree or the temporary
    directory, and took nothing from the source."""
    after = files_under(source)
    check(after == source_files, f"{what} {changes(source_files, after)} in the source tree")
    left = os.listdir(temporary)
    check(not left, f"{what} left {left} in the temporary directory")
    print(f"{what}: the source tree and the temporary directory as they were", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--cmake", required=True)
    arguments = parser.parse_args()
    source_dir = os.path.abspath(arguments.source_dir)

    missing = missing_prerequisite()
    if missing:
        print(f"no wheel to test: {missing}")
        return SKIPPED

    with tempfile.TemporaryDirectory(prefix="telgeo-wheel-test-") as scratch:
        temporary = os.path.join(scratch, "tmp")
        os.makedirs(temporary)
        # The build's and pip's temporary files go here, to be found if left;
        # nothing of the build tree's telgeo or of a pip configuration.
        environment = {name: value for name, value in os.environ.items()
                       if not name.startswith(("PYTHON", "PIP_", "VIRTUAL_ENV"))}
        environment.update(TMPDIR=temporary, CMAKE=arguments.cmake, PIP_CONFIG_FILE=os.devnull,
                           PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_NO_INPUT="1")

        source = os.path.join(scratch, "source")
        copy_source(source_dir, source)
        source_files = files_under(source)
        version = project_version(source)

        print("== python3 -m build --wheel --no-isolation", flush=True)
        dist = os.path.join(scratch, "dist")
        run([sys.executable, "-m", "build", "--wheel", "--no-isolation", "--outdir", dist, source],
            cwd=source, env=environment)
        wheels = os.listdir(dist)
        check(len(wheels) == 1, f"the build made {wheels}, not one wheel")
        wheel = os.path.join(dist, wheels[0])
        table = check_wheel(wheel, source, version)
        print(f"{wheels[0]}: the package, its stubs and table, the metadata of {version}")
        check_left_as_it_was(source, source_files, temporary, "python3 -m build")

        twine = shutil.which("twine")
        if twine:
            print(run([twine, "--no-color", "check", "--strict", wheel], env=environment), end="")
        else:
            print("twine is not installed: twine check of the wheel skipped")

        elsewhere = os.path.join(scratch, "elsewhere")
        os.makedirs(elsewhere)
        own = os.path.join(scratch, "own")
        own_table(table, own)
        install_and_place("wheel installed with its extras", scratch, f"{wheel}[pandas,dask]", [],
                          environment, elsewhere, own)
        install_and_place("source installed by pip", scratch, f"{source}[pandas,dask]",
                          ["--no-build-isolation"], environment, elsewhere, own)
        check_left_as_it_was(source, source_files, temporary, "pip install of the source")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failed as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
