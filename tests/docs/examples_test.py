#!/usr/bin/env python3
"""Every example of the user documents prints what the document shows.

    examples_test.py --source-dir DIR --data-dir BUILD_DIR --cmake CMAKE
                     --bin-dir bin --pair-dir share/tel-geo PROGRAM...

How to write an example that this test runs:

* In README.md and tools/README.md, a code block (indented by four blanks,
  or fenced with ```) whose first line begins with "$ ".  In a manual page,
  an .EX/.EE block whose first line begins with "$ " (read as the page
  would be installed, its roff escapes decoded).
* Each line that begins with "$ " is a command (a line ending in "\\"
  continues it); the lines after it, up to the next command or the end of
  the block, are exactly what the command prints: standard output and
  standard error, as a terminal shows them.  Markdown drops the blank lines
  that end an indented block, so output that ends in an empty line (the
  lookup's) goes in a fenced block.
* "$ cat NAME", for a NAME that is not there yet, makes the file NAME with
  the lines shown: that is how an example brings its input along.
* A block that cannot run here (it asks at the terminal, needs a damaged
  pair or a cluster) is marked by a comment as the last line before it:
  "<!-- not run: why -->" in Markdown, '.\\" not run: why' in a manual page.

The commands run under bash, one block after another, each block in a new
directory of its own that holds what a build directory holds (the pair,
the table of answers) and the shipped tables under data/; HOME is that
directory, and a "cd", like the status that "$?" gives, holds from one
command to the next.  The programs are the built ones, installed (copied)
into a scratch prefix as cmake --install lays them out, so that they and
the manual pages, written for that prefix as an installation writes them,
name the same installed data.  A program named by a path in command
position ("./tel-geo", "./build/tel-geo-batch") runs the installed copy:
that path is all the test changes.  The lookup ends its lines in CR LF,
which the documents show as plain line ends; it colours its text only on a
terminal, and here it writes to a pipe.

The test fails when an example prints anything else, and when a document
holds no example that runs.
"""

import argparse
import difflib
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

MARKDOWN_DOCUMENTS = ["README.md", "tools/README.md"]
MANUAL_PAGES = ["man/tel-geo.1", "man/tel-geo-build.1", "man/tel-geo-dump.1",
                "man/tel-geo-batch.1"]
PROGRAMS = ["tel-geo", "tel-geo-build", "tel-geo-dump", "tel-geo-batch"]
# What a build directory holds beside the programs, and the shipped tables.
BUILD_DATA = ["tel-geo.ndx", "tel-geo.dat", "tel-geo-answers.csv"]
SOURCE_DATA = ["data/nanp.csv", "data/nanp-answers.csv"]

COMMAND_PROMPT = "$ "
MARKDOWN_NOT_RUN = re.compile(r"^\s*<!--\s*not run\b")
MANUAL_NOT_RUN = re.compile(r'^\.\\"\s*not run\b')
FENCE = re.compile(r"^(```+|~~~+)")
# A program word where the shell takes a command: at the start, or after a
# pipe, a list operator or an opening parenthesis; a path before it is kept
# out of the match's name so that it can be replaced.
PROGRAM_WORD = re.compile(
    r"(^|[|;&(]\s*|\$\(\s*)((?:[\w.~-]*/)*)(tel-geo(?:-build|-dump|-batch)?)(?=$|[\s|;&)])")
MAKE_FILE = re.compile(r"^cat ([\w.-]+)$")

# The roff escapes that examples use, as the text they stand for.
ROFF_NAMED = {"-": "-", "e": "\\", "&": "", " ": " ", "(aq": "'", "(dq": '"',
              "('e": "é", "(lq": "“", "(rq": "”", "(+-": "±", "(di": "÷"}
ROFF_ESCAPE = re.compile(r"\\(\(..|\[[^]]*\]|f(?:\[[^]]*\]|.)|.)")


class Example:
    """One block: where it stands, and its commands with what each prints."""

    def __init__(self, document, line, steps, not_run):
        self.document = document
        self.line = line
        self.steps = steps  # [(command, expected text)]
        self.not_run = not_run


def roff_text(line, where):
    def replace(match):
        escape = match.group(1)
        if escape.startswith("f"):
            return ""  # a change of font: no text
        if escape.startswith("[u"):
            return chr(int(escape[2:-1], 16))
        if escape in ROFF_NAMED:
            return ROFF_NAMED[escape]
        raise ValueError(f"{where}: roff escape \\{escape} in an example: add it to ROFF_NAMED")
    return ROFF_ESCAPE.sub(replace, line)


def steps_of(lines, where):
    """[(command, expected)] of a block's lines, or None if it is no example."""
    if not lines or not lines[0].startswith(COMMAND_PROMPT):
        return None
    steps = []
    index = 0
    while index < len(lines):
        command = lines[index][len(COMMAND_PROMPT):]
        index += 1
        while command.endswith("\\") and index < len(lines):
            command = command[:-1] + lines[index]
            index += 1
        shown = []
        while index < len(lines) and not lines[index].startswith(COMMAND_PROMPT):
            shown.append(lines[index])
            index += 1
        steps.append((command, "".join(line + "\n" for line in shown)))
    return steps


def markdown_examples(path, name):
    lines = path.read_text(encoding="utf-8").split("\n")
    examples = []
    before = ""  # the last line with text before the block
    index = 0
    while index < len(lines):
        line = lines[index]
        fence = FENCE.match(line)
        indented = line.startswith("    ") and (index == 0 or not lines[index - 1].strip())
        if not fence and not indented:
            if line.strip():
                before = line
            index += 1
            continue
        start = index + 1 if fence else index
        body = []
        if fence:
            index += 1
            while index < len(lines) and not lines[index].startswith(fence.group(1)):
                body.append(lines[index])
                index += 1
            index += 1
        else:
            while index < len(lines) and (lines[index].startswith("    ")
                                          or not lines[index].strip()):
                body.append(lines[index][4:])
                index += 1
            while body and not body[-1].strip():
                body.pop()
        steps = steps_of(body, f"{name}:{start + 1}")
        if steps:
            examples.append(Example(name, start + 1, steps, bool(MARKDOWN_NOT_RUN.match(before))))
        before = body[-1] if body else before
    return examples


def manual_examples(path, name):
    lines = path.read_text(encoding="utf-8").split("\n")
    examples = []
    index = 0
    while index < len(lines):
        if lines[index] != ".EX":
            index += 1
            continue
        not_run = index > 0 and bool(MANUAL_NOT_RUN.match(lines[index - 1]))
        start = index + 1
        body = []
        index += 1
        while index < len(lines) and lines[index] != ".EE":
            where = f"{name}:{index + 1}"
            if lines[index].startswith((".", "'")):
                raise ValueError(f"{where}: a request inside an example")
            body.append(roff_text(lines[index], where))
            index += 1
        steps = steps_of(body, f"{name}:{start + 1}")
        if steps:
            examples.append(Example(name, start + 1, steps, not_run))
    return examples


def install(scratch, programs, data_dir, bin_dir, pair_dir):
    """The programs and data laid out under a prefix, as cmake --install does."""
    prefix = scratch / "prefix"
    (prefix / bin_dir).mkdir(parents=True)
    (prefix / pair_dir).mkdir(parents=True)
    for program in programs:
        shutil.copy2(program, prefix / bin_dir / pathlib.Path(program).name)
    for name in BUILD_DATA:
        shutil.copyfile(data_dir / name, prefix / pair_dir / name)
    return prefix


def installed_manual_page(cmake, source_dir, page, data_directory, scratch):
    """The manual page as an installation for the scratch prefix writes it."""
    written = scratch / "man" / page.name
    written.parent.mkdir(exist_ok=True)
    subprocess.run([cmake, f"-DIN={source_dir / page}", f"-DOUT={written}",
                    f"-DDATA_DIR={data_directory}",
                    "-P", str(source_dir / "cmake" / "man_page.cmake")], check=True)
    return written


def block_directory(scratch, number, data_dir, source_dir):
    directory = scratch / "blocks" / str(number)
    (directory / "data").mkdir(parents=True)
    for name in BUILD_DATA:
        shutil.copyfile(data_dir / name, directory / name)
    for name in SOURCE_DATA:
        (directory / name).symlink_to(source_dir / name)
    return directory


def run_example(example, directory, bin_path, environment):
    """The failures of one block's commands, as text."""
    failures = []
    here = directory
    status = 0
    where_file = directory.parent / f"{directory.name}.cwd"
    for command, expected in example.steps:
        made = MAKE_FILE.match(command)
        if made and not (here / made.group(1)).exists():
            (here / made.group(1)).write_text(expected, encoding="utf-8")
            continue
        names = [match.group(3) for match in PROGRAM_WORD.finditer(command)]
        runnable = PROGRAM_WORD.sub(
            lambda match: match.group(1) + str(bin_path / match.group(3)), command)
        ran = subprocess.run(
            ["bash", "-c", 'cd "$1" || exit 99; (exit "$3"); eval "$2"; status=$?; pwd > "$4"; '
             'exit $status', "bash", str(here), runnable, str(status), str(where_file)],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            env=environment)
        status = ran.returncode
        if where_file.exists():
            here = pathlib.Path(where_file.read_text().strip())
        try:
            printed = ran.stdout.decode("utf-8")
        except UnicodeDecodeError:
            printed = repr(ran.stdout)
        if "tel-geo" in names:
            printed = printed.replace("\r\n", "\n")
        if printed != expected:
            diff = "".join(difflib.unified_diff(
                expected.splitlines(keepends=True), printed.splitlines(keepends=True),
                "shown", "printed"))
            if expected.split("\n") != printed.split("\n") and [
                    line.rstrip() for line in expected.split("\n")] == [
                    line.rstrip() for line in printed.split("\n")]:
                diff += "(the lines differ only in blanks at their ends)\n"
            failures.append(f"{example.document}:{example.line}: $ {command}\n{diff}")
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", type=pathlib.Path, required=True)
    parser.add_argument("--data-dir", type=pathlib.Path, required=True,
                        help="the build directory, which holds the pair and table of answers")
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("--pair-dir", required=True)
    parser.add_argument("programs", nargs=len(PROGRAMS))
    arguments = parser.parse_args()
    source_dir = arguments.source_dir.resolve()
    data_dir = arguments.data_dir.resolve()
    if sorted(pathlib.Path(program).name for program in arguments.programs) != sorted(PROGRAMS):
        parser.error(f"the programs must be {', '.join(PROGRAMS)}")

    failures = []
    with tempfile.TemporaryDirectory(prefix="telgeo-docs-") as scratch_name:
        scratch = pathlib.Path(scratch_name)
        prefix = install(scratch, arguments.programs, data_dir, arguments.bin_dir,
                         arguments.pair_dir)
        bin_path = prefix / arguments.bin_dir
        examples = {}
        for name in MARKDOWN_DOCUMENTS:
            examples[name] = markdown_examples(source_dir / name, name)
        for name in MANUAL_PAGES:
            page = installed_manual_page(arguments.cmake, source_dir, pathlib.Path(name),
                                         prefix / arguments.pair_dir, scratch)
            examples[name] = manual_examples(page, name)

        environment = dict(os.environ, PATH=f"{bin_path}{os.pathsep}{os.environ['PATH']}",
                           LC_ALL="C.UTF-8")
        number = 0
        for name, document_examples in examples.items():
            run = [example for example in document_examples if not example.not_run]
            if not run:
                failures.append(f"{name}: no example that runs (a block whose first line "
                                f"begins with {COMMAND_PROMPT!r})")
            for example in run:
                number += 1
                directory = block_directory(scratch, number, data_dir, source_dir)
                failures += run_example(example, directory, bin_path,
                                        dict(environment, HOME=str(directory)))
            skipped = len(document_examples) - len(run)
            print(f"{name}: {len(run)} examples run, {skipped} marked not run")

    for failure in failures:
        print(failure)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
