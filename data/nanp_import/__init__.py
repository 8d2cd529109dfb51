"""The importer of data/nanp.csv and data/nanp-answers.csv from the pinned
sources (data/README.md describes both tables and the mapping); its command is
data/import_nanp.py.  Standard library only, no network.

- sources: the three source files read, or refused as SourceError;
- table: nanp.csv, the lookup's table of prefix, place and code;
- patterns: a number pattern of the metadata as an automaton over the digits;
- kinds: the kind of every ten-digit number, all the patterns run at once;
- answers: nanp-answers.csv, the table of whole answers;
- cli: the command line.

PROGRAM is the name that begins every message the importer prints.
"""

PROGRAM = "import_nanp.py"
