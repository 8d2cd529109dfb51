"""The layering check passes on the source tree and fails on each kind of
planted violation, naming the file and the line.

    check_layers_test.py SOURCE_DIR
"""

import pathlib
import shutil
import subprocess
import sys
import tempfile

# folder, file, a line it must not hold, what the check must say
PLANTED = [
    ("tools/placing", "placer.h", '#include "tools/program/report.h"',
     "tools/placing/ may not include tools/program/report.h"),
    ("tools/placing", "placer.h", '#include "lookup/driver.h"',
     "tools/placing/ may not include lookup/driver.h"),
    ("lookup", "driver.cc", '#include "tools/placing/placer.h"',
     "lookup/ may not include tools/placing/placer.h"),
    ("tools/tel-geo-batch", "batch.cc", '#include "tools/tel-geo-build/build.h"',
     "tools/tel-geo-batch/ may not include tools/tel-geo-build/build.h"),
    ("python", "module.cc", '#include "tools/tel-geo-batch/batch.h"',
     "python/ may not include tools/tel-geo-batch/batch.h"),
    ("tools/answers", "field.h", '#include "tools/tables/answer_table.h"',
     "tools/answers/ may not include tools/tables/answer_table.h"),
]


def run_check(root):
    return subprocess.run([sys.executable, str(root / ".ci" / "check-layers"), str(root)],
                          capture_output=True, text=True)


def copy_tree(source, target):
    for folder in (".ci", "runtime", "format", "lookup", "tools", "python"):
        shutil.copytree(source / folder, target / folder,
                        ignore=shutil.ignore_patterns("__pycache__"))


def main():
    source = pathlib.Path(sys.argv[1]).resolve()
    failures = 0
    clean = run_check(source)
    if clean.returncode != 0:
        print(f"the source tree breaks its layers:\n{clean.stderr}")
        failures += 1
    for folder, name, line, said in PLANTED:
        with tempfile.TemporaryDirectory() as scratch:
            root = pathlib.Path(scratch)
            copy_tree(source, root)
            planted = root / folder / name
            text = planted.read_text(encoding="utf-8").splitlines(keepends=True)
            text.insert(1, line + "\n")
            planted.write_text("".join(text), encoding="utf-8")
            result = run_check(root)
            expected = f"check-layers: {folder}/{name}:2: {said}"
            if result.returncode != 1 or expected not in result.stderr:
                print(f"planted in {folder}/{name}: status {result.returncode}, "
                      f"said {result.stderr!r}, not {expected!r}")
                failures += 1
    with tempfile.TemporaryDirectory() as scratch:
        root = pathlib.Path(scratch)
        copy_tree(source, root)
        cmake = root / "python" / "CMakeLists.txt"
        cmake.write_text(cmake.read_text(encoding="utf-8").replace(
            "target_link_libraries(telgeo_python PRIVATE",
            "target_link_libraries(telgeo_python PRIVATE telgeo_batch"), encoding="utf-8")
        result = run_check(root)
        if result.returncode != 1 or "may not link telgeo_batch" not in result.stderr:
            print(f"a program library linked into the module passed: {result.stderr!r}")
            failures += 1
    total = len(PLANTED) + 2
    print(f"{total - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
