"""The zones of data/nanp-answers.csv that a caller should check before
trusting them with the hours of a call, found by rules, the data left as it
is:

- cases(rows, tzdata): [Case] of the answers' rows ([(prefix, answer)], an
  answer with place, code, country and time_zone), those of one place and
  one reason together;
- several_zones(rows, tzdata, listed): the places of the other rows whose
  zones keep different clocks;
- markdown(rows, tzdata): the section that data/README.md shows.

The rules:
- a zone that serves no country of the row's by zone1970.tab or zone.tab;
- a place named as a zone's city (Whitehorse, America/Whitehorse) whose
  description in tzdata names the row's state or province, where a zone the
  row gives keeps another clock than that city's zone;
- a row of an area code alone (the fallback for exchanges that no longer row
  answers) with several zones.
"""

import collections
import re
import textwrap

Case = collections.namedtuple("Case", "prefixes place code country zones reasons quoted")

AREA_CODE_DIGITS = 3


def city_key(name):
    """St. John's and St_Johns, Saint John and St_John alike."""
    return re.sub(r"[^a-z]", "", name.lower().replace("saint", "st"))


def zones_of(answer):
    return answer.time_zone.split()


def row_reasons(prefix, answer, tzdata, cities):
    """([reason], [zone to quote]) of one row."""
    zones = zones_of(answer)
    reasons, quoted = [], list(zones)
    for zone in zones:
        if answer.country not in tzdata.countries(zone):
            reasons.append(f"{zone} is not of {answer.country}")
    for city_zone in cities.get(city_key(answer.place), []):
        if answer.country not in tzdata.countries(city_zone) \
                or answer.code not in tzdata.region_codes(city_zone, answer.country):
            continue
        other = [zone for zone in zones if tzdata.clocks_differ(zone, city_zone)]
        if other:
            reasons.append(f"the place's own zone is {city_zone}; {' '.join(other)} "
                           "keeps another clock")
            if city_zone not in quoted:
                quoted.insert(0, city_zone)
    if len(prefix) == AREA_CODE_DIGITS and len(zones) > 1:
        reasons.append("an area code's fallback with several zones")
    return reasons, quoted


def zone_cities(tzdata):
    """{city_key of a zone's city: [zone]}; the city is the name's last part."""
    cities = collections.defaultdict(list)
    for _, zone, _ in tzdata.zone1970 + tzdata.zone_tab:
        same_city = cities[city_key(zone.rpartition("/")[2])]
        if zone not in same_city:
            same_city.append(zone)
    return cities


def cases(rows, tzdata):
    cities = zone_cities(tzdata)
    grouped = {}
    for prefix, answer in rows:
        if not answer.time_zone:
            continue
        reasons, quoted = row_reasons(prefix, answer, tzdata, cities)
        if not reasons:
            continue
        key = (answer.place, answer.code, answer.country, answer.time_zone, tuple(reasons))
        if key not in grouped:
            grouped[key] = Case([], answer.place, answer.code, answer.country,
                                answer.time_zone, reasons, quoted)
        grouped[key].prefixes.append(prefix)
    return sorted(grouped.values(), key=lambda case: case.prefixes[0])


def several_zones(rows, tzdata, listed):
    """The (place, code) of the rows not listed whose zones keep different
    clocks, sorted.  Places, not rows: how the importer shares keys out
    among rows is none of the reader's business."""
    places = set()
    for prefix, answer in rows:
        zones = zones_of(answer)
        if prefix not in listed and any(tzdata.clocks_differ(zones[0], zone)
                                        for zone in zones[1:]):
            places.add((answer.place, answer.code))
    return sorted(places)


def cell(text):
    return text.replace("|", "\\|")


def quote(zone, country, tzdata):
    """What tzdata says of the zone in the country, or, for a zone of other
    countries, in those."""
    if country in tzdata.countries(zone):
        description = tzdata.description(zone, country)
        return f'{zone} "{description}"' if description else f"{zone} ({country}'s only zone)"
    described = [f'{other} "{tzdata.description(zone, other)}"'
                 if tzdata.description(zone, other) else other
                 for other in sorted(tzdata.countries(zone))]
    return f"{zone} (of {', '.join(described) or 'no country'})"


def markdown(rows, tzdata):
    found = cases(rows, tzdata)
    lines = ["| prefixes | place | time_zone | why | tzdata's description |",
             "|---|---|---|---|---|"]
    for case in found:
        lines.append("| " + " | ".join(cell(text) for text in [
            " ".join(case.prefixes), f"{case.place}, {case.code}, {case.country}", case.zones,
            "; ".join(case.reasons),
            "; ".join(quote(zone, case.country, tzdata) for zone in case.quoted)]) + " |")
    listed = {prefix for case in found for prefix in case.prefixes}
    others = several_zones(rows, tzdata, listed)
    text = f"The descriptions are those of tzdata {tzdata.version}."
    if others:
        text += (" Besides the rows above, rows of these places give zones that keep "
                 "different clocks, so that their exchanges alone do not tell the time: "
                 + "; ".join(f"{place}, {code}" for place, code in others) + ".")
    lines += ["", textwrap.fill(text, width=78, break_on_hyphens=False)]
    return "\n".join(lines)
