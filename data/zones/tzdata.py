"""The system's time zone data, as the zone tables use it:

- Tzdata(directory): the zones of a zoneinfo directory (ZONEINFO, Debian's
  tzdata, by default).  has(zone) says whether it holds the zone, so that
  Python's zoneinfo and the C library can load it; countries(zone) and
  description(zone, country) come from its zone1970.tab and zone.tab,
  zone_tab_countries(zone) from zone.tab alone; region_codes(zone, country)
  are the state or province codes a description names; observes_dst(zone)
  and clocks_differ(zone, other) compare the zones' clocks over CLOCK_YEARS;
  version is the tzdata release;
- ZONE_NAME_PATTERN: the form of a zone name.
"""

import datetime
import pathlib
import re
import zoneinfo

ZONEINFO = pathlib.Path("/usr/share/zoneinfo")

ZONE_NAME_PATTERN = re.compile(r"[A-Za-z][A-Za-z0-9_+-]*(?:/[A-Za-z0-9_+-]+)*")

# A compiled zone file begins with this; the directory also holds tables and
# the like, which are no zones.
ZONE_FILE_MAGIC = b"TZif"

# The years whose clocks count: those in which a table made now is used.  A
# fixed span, so that a refresh gives the same bytes whatever the day; move it
# on when the pins move.
CLOCK_YEARS = range(2026, 2036)

# Descriptions name most regions by their postal codes ("Eastern - IN (Da,
# Du, K, Mn)"); these by name.
REGION_NAMES = {
    "Alaska": "AK", "Hawaii": "HI", "Labrador": "NL", "Manitoba": "MB",
    "New Brunswick": "NB", "Newfoundland": "NL", "Yukon": "YT",
}
REGION_CODE_PATTERN = re.compile(r"\b[A-Z]{2}\b")


def read_tab(path):
    """[(country codes, zone, comment)] of a zone.tab or zone1970.tab."""
    rows = []
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith("#") or not line.strip():
            continue
        fields = line.split("\t")
        rows.append((fields[0].split(","), fields[2], fields[3] if len(fields) > 3 else ""))
    return rows


class Tzdata:

    def __init__(self, directory=ZONEINFO):
        self.directory = pathlib.Path(directory)
        self.zone1970 = read_tab(self.directory / "zone1970.tab")
        self.zone_tab = read_tab(self.directory / "zone.tab")
        self.zones_of_country = {}
        for countries, zone, _ in self.zone1970:
            for country in countries:
                self.zones_of_country.setdefault(country, []).append(zone)
        self.offsets_of = {}
        version = self.directory / "tzdata.zi"
        first_line = version.read_text(encoding="utf-8").partition("\n")[0] \
            if version.exists() else ""
        self.version = first_line.removeprefix("# version ").strip() or "unknown"

    def has(self, zone):
        if not ZONE_NAME_PATTERN.fullmatch(zone):
            return False
        path = self.directory / zone
        if not path.is_file():
            return False
        with open(path, "rb") as compiled:
            return compiled.read(len(ZONE_FILE_MAGIC)) == ZONE_FILE_MAGIC

    def countries(self, zone):
        """The codes of the countries the zone serves, by either table."""
        found = set()
        for countries, name, _ in self.zone1970 + self.zone_tab:
            if name == zone:
                found.update(countries)
        return found

    def zone_tab_countries(self, zone):
        """The country zone.tab gives the zone: one a row, and a zone of
        several countries is there under each, or a link of its own."""
        return {countries[0] for countries, name, _ in self.zone_tab if name == zone}

    def description(self, zone, country):
        """What tzdata says of the zone in the country: zone.tab's comment of
        the pair, else zone1970.tab's comment of the zone where the country
        has several zones (a comment speaks only for those); "" without."""
        for countries, name, comment in self.zone_tab:
            if name == zone and countries == [country] and comment:
                return comment
        for countries, name, comment in self.zone1970:
            if name == zone and country in countries \
                    and len(self.zones_of_country.get(country, [])) > 1:
                return comment
        return ""

    def region_codes(self, zone, country):
        description = self.description(zone, country)
        codes = set(REGION_CODE_PATTERN.findall(description))
        codes.update(code for name, code in REGION_NAMES.items() if name in description)
        return codes

    def offsets(self, zone):
        """The zone's offset from UTC at noon UTC of every day of CLOCK_YEARS."""
        if zone not in self.offsets_of:
            with open(self.directory / zone, "rb") as compiled:
                clock = zoneinfo.ZoneInfo.from_file(compiled, key=zone)
            first = datetime.datetime(CLOCK_YEARS[0], 1, 1, 12, tzinfo=datetime.timezone.utc)
            days = (datetime.datetime(CLOCK_YEARS[-1] + 1, 1, 1, 12,
                                      tzinfo=datetime.timezone.utc) - first).days
            self.offsets_of[zone] = tuple(
                (first + datetime.timedelta(days=day)).astimezone(clock).utcoffset()
                for day in range(days))
        return self.offsets_of[zone]

    def observes_dst(self, zone):
        offsets = self.offsets(zone)
        return min(offsets) != max(offsets)

    def clocks_differ(self, zone, other):
        return self.offsets(zone) != self.offsets(other)
