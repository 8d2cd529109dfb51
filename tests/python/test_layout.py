"""Where the module lies and finds its data: the build tree as the README
uses it, and installations under a prefix of one's own and under /usr (as
the Debian package lays it out), each imported by Debian's python3 from the
directory it imports from under that prefix."""

import os
import subprocess
import sys
import sysconfig

import pytest

from conftest import BUILD_DIR, SOURCE_DIR

PLACE = "import telgeo; print(telgeo.Placer({directory}).place('212 555 0100'))"


def python(code, pythonpath, cwd):
    environment = {**os.environ, "PYTHONPATH": pythonpath}
    return subprocess.run([sys.executable, "-c", code], env=environment, cwd=cwd,
                          capture_output=True, text=True, check=True).stdout


def test_the_build_tree_as_the_readme_uses_it():
    shown = python(PLACE.format(directory=repr(BUILD_DIR)), os.path.join(BUILD_DIR, "python"),
                   SOURCE_DIR)
    assert shown.startswith("Answer(number='212 555 0100', e164='+12125550100', place='New York', ")


VERSION = sysconfig.get_python_version()


@pytest.mark.parametrize("prefix, destdir, packages", [
    ("/usr", True, "usr/lib/python3/dist-packages"),
    ("/usr/local", True, f"usr/local/lib/python{VERSION}/dist-packages"),
    ("opt", False, f"opt/lib/python{VERSION}/dist-packages"),
])
def test_an_installation_finds_its_installed_data(tmp_path, prefix, destdir, packages):
    root = tmp_path / "root"
    environment = {**os.environ, "DESTDIR": str(root)} if destdir else os.environ
    install_prefix = prefix if destdir else str(root / prefix)
    subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", install_prefix], env=environment,
                   capture_output=True, check=True)
    package = root / packages / "telgeo"
    installed = sorted(path.name for path in package.iterdir())
    assert installed[:3] == ["__init__.py", "_own_data.py", "_telgeo" + sysconfig.get_config_var("EXT_SUFFIX")]
    assert installed[3:] == ["pandas.py"]

    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    # The installed data: the table of answers, and the ZIP codes' zones beside it.
    code = (PLACE.format(directory="") + "; print(telgeo.data_directory())"
            "; print(telgeo.Placer().place('208 300 0000', postal_code='83814').time_zone)")
    shown = python(code, str(root / packages), elsewhere).splitlines()
    assert "place='New York'" in shown[0]
    assert os.path.samefile(shown[1], root / prefix.lstrip("/") / "share" / "tel-geo")
    assert shown[2] == "America/Los_Angeles"
