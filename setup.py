"""The wheel of the Python module telgeo, built by the project's CMake build.

    pip install --no-build-isolation .
    python3 -m build --wheel --no-isolation

CMake configures the whole project for the Python that runs this file
(-DPython3_EXECUTABLE), builds the module's target alone, and lays the
package out as the wheel holds it (-DTELGEO_PYTHON_WHEEL=ON): the Python
half, the compiled part and its stubs, and the package's own copy of the
table of answers.  That directory is the package: which files make it up is
said once, in python/CMakeLists.txt.

Everything built goes to a temporary directory, removed when the build ends,
so that the source tree is left as it was (no build/, no *.egg-info).  An
in-place (editable) install is refused: the build tree's package, with
PYTHONPATH=BUILD/python, is the way to work on the module itself.
"""

import atexit
import os
import re
import shutil
import sys
import tempfile

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE_DIR = os.path.dirname(os.path.abspath(__file__))


def project_version():
    """The version of the programs, from the project() line of CMakeLists.txt."""
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8") as top:
        found = re.search(r"^\s*project\(\s*tel-geo\s+VERSION\s+([0-9]+(?:\.[0-9]+)*)\b",
                          top.read(), re.MULTILINE)
    if found is None:
        sys.exit("setup.py: CMakeLists.txt has no 'project(tel-geo VERSION x.y.z' line")
    return found.group(1)


def pybind11_cmake_dir():
    """The CMake files of the pybind11 installed for this Python, if any: an
    environment's own pybind11 goes with its Python, whatever else CMake
    would find on the system."""
    try:
        import pybind11
    except ImportError:
        return None
    directory = pybind11.get_cmake_dir()
    return directory if os.path.isfile(os.path.join(directory, "pybind11Config.cmake")) else None


class CMakeBuild(build_ext):
    """Builds telgeo._telgeo with CMake, and with it the rest of the package
    where setuptools gathers the wheel's files."""

    def build_extension(self, extension):
        if self.inplace or getattr(self, "editable_mode", False):
            sys.exit("setup.py: telgeo is not built in place (no editable install); build it with "
                     "CMake and use PYTHONPATH=BUILD/python (python/README.md)")
        cmake = os.environ.get("CMAKE") or shutil.which("cmake")
        if cmake is None:
            sys.exit("setup.py: building telgeo needs cmake 3.25 or newer (Debian: cmake)")
        build_dir = os.path.join(os.path.abspath(self.build_temp), "cmake")
        configure = [cmake, "-S", SOURCE_DIR, "-B", build_dir,
                     "-DCMAKE_BUILD_TYPE=Release",
                     "-DTELGEO_TESTS=OFF",
                     "-DTELGEO_PYTHON=ON",
                     "-DTELGEO_PYTHON_WHEEL=ON",
                     f"-DPython3_EXECUTABLE={sys.executable}"]
        pybind11_dir = pybind11_cmake_dir()
        if pybind11_dir is not None:
            configure.append(f"-Dpybind11_DIR={pybind11_dir}")
        self.spawn(configure)
        # CMake's own variable, where it is set, says how many jobs to run.
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        self.spawn([cmake, "--build", build_dir, "--target", "telgeo_python", "--parallel", jobs])

        # The compiled part's name says which Python it is for: one built for
        # another would be copied but never imported.
        module = os.path.abspath(self.get_ext_fullpath(extension.name))
        built = os.path.join(build_dir, "python", "telgeo")
        if not os.path.isfile(os.path.join(built, os.path.basename(module))):
            sys.exit(f"setup.py: CMake built no {os.path.basename(module)} for {sys.executable}")
        shutil.copytree(built, os.path.dirname(module), dirs_exist_ok=True,
                        ignore=shutil.ignore_patterns("__pycache__"))


# setuptools' build/ and *.egg-info would otherwise land in the source root,
# where build/ is the CMake build tree the README names.
scratch = tempfile.mkdtemp(prefix="telgeo-setup-")
atexit.register(shutil.rmtree, scratch, ignore_errors=True)

setup(
    version=project_version(),
    # The package is what CMake lays out; setuptools looks for none itself.
    packages=[],
    py_modules=[],
    ext_modules=[Extension("telgeo._telgeo", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={
        "build": {"build_base": os.path.join(scratch, "build")},
        "egg_info": {"egg_base": scratch},
    },
    zip_safe=False,
)
