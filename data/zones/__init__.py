"""The tables of time zones beside the importer's (data/README.md describes
them): data/zip-zones.csv, the zone of each US ZIP code, and the zones of
data/nanp-answers.csv that a caller should check.  data/refresh uses them;
standard library only, no network.

- tzdata: the system's time zone data, which every zone is checked against;
- zip_table: zip-zones.csv made from the pinned package's ZIP data;
- checks: the "Zones to check" of the answers.
"""
