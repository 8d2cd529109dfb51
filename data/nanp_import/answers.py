"""nanp-answers.csv, the table of whole answers: place, code, country, time
zones, where the zones came from, and kind for prefixes of 3 to 7 digits:

- build_answers(table_rows, countries, zones, kinds): {area code:
  AreaCodeAnswers} worked out key by key for every area code, and the rows
  that give them;
- expand_answers(rows): {area code: AreaCodeAnswers} as a reader of the rows
  finds them;
- check_answers(rows, facts, table_rows): refuses rows that do not give what
  was worked out or that disagree with nanp.csv; check_answer_rows(rows)
  refuses rows that break the format alone;
- write_answers(rows, out); answers_summary(rows, facts): the note on them;
- Answer, NOTHING (the answer where nothing is known), ANSWERS_HEADER;
  zones_of(zones, key): a key's zones and their source; EXCHANGE_ZONES and
  AREA_CODE_ZONES, the zone sources the table gives;
  AreaCodeAnswers (keys: the answers of exchanges 000 to 999; sevenths:
  {exchange: the answers of its ten seven-digit prefixes} where six digits
  do not decide the kind);
- AREA_CODES, KEY_DIGITS, LONGEST_ANSWER_PREFIX; US_CODES and
  CANADIAN_CODES, the codes whose country is the US or Canada.
"""

import collections
import csv
import re
import unicodedata

from .kinds import KINDS, NATIONAL_NUMBER_DIGITS
from .patterns import DIGITS
from .sources import ZONE_NAME_PATTERN, ZONE_SEPARATOR, SourceError
from .table import CODE_PATTERN, PLACE_LENGTH, cut_place, transliterate

US_CODES = frozenset("""
    AK AL AR AZ CA CO CT DC DE FL GA HI IA ID IL IN KS KY LA MA MD ME MI MN MO
    MS MT NC ND NE NH NJ NM NV NY OH OK OR PA RI SC SD TN TX UT VA VT WA WI WV
    WY""".split())
CANADIAN_CODES = frozenset("AB BC MB NB NL NS NT NU ON PE QC SK YT".split())
UNITED_STATES_REGION = "US"
CANADA_REGION = "CA"

KEY_DIGITS = 6
LONGEST_ANSWER_PREFIX = 7
AREA_CODES = [str(area_code) for area_code in range(200, 1000)]

Answer = collections.namedtuple("Answer", "place code country time_zone zone_source kind")
NOTHING = Answer("", "", "", "", "", "")
ANSWERS_HEADER = ("prefix",) + Answer._fields
ANSWER_PREFIX_PATTERN = re.compile(r"[2-9][0-9]{2,6}")

# Where a key's zones came from: the source names zones for its area code
# and exchange (or a longer prefix), or only for a shorter prefix (the area
# code, or in a few area codes the area code and the exchange's first digits),
# whose zones need not be right for every exchange under it.
EXCHANGE_ZONES = "exchange"
AREA_CODE_ZONES = "area-code"
ZONE_SOURCES = (EXCHANGE_ZONES, AREA_CODE_ZONES)


def zones_of(zones, key):
    """(time_zone, zone_source) of the longest prefix of the key that the
    source gives zones for; empty texts where none does."""
    for length in range(len(key), 2, -1):
        if key[:length] in zones:
            return (zones[key[:length]],
                    EXCHANGE_ZONES if length >= KEY_DIGITS else AREA_CODE_ZONES)
    return ("", "")


def country_of(area_code, code, countries):
    if area_code in countries:
        return countries[area_code]
    if code in US_CODES:
        return UNITED_STATES_REGION
    if code in CANADIAN_CODES:
        return CANADA_REGION
    raise SourceError(f"area code {area_code}: code {code} is no US state nor Canadian "
                      "province, and no other country lists the area code")


def longest_row(table, key):
    for length in range(len(key), 2, -1):
        row = table.get(key[:length])
        if row is not None:
            return row
    return None


AreaCodeAnswers = collections.namedtuple("AreaCodeAnswers", "keys sevenths")


def area_code_answers(area_code, table, countries, zones, kinds, state):
    """The answers of the area code's 1000 keys, and for each key that needs
    its seventh digit the answers of its ten seven-digit prefixes.  Such a
    key itself gets no kind: whoever gives six digits only gets none."""
    keys = []
    sevenths = {}
    interned = {}
    for first in DIGITS:
        after_first = kinds.step(state, first)
        for second in DIGITS:
            after_second = kinds.step(after_first, second)
            for third in DIGITS:
                key = area_code + first + second + third
                after_key = kinds.step(after_second, third)
                row = longest_row(table, key)
                place = NOTHING if row is None else Answer(
                    row.name, row.code, country_of(area_code, row.code, countries),
                    *zones_of(zones, key), "")
                outcome = kinds.kinds(after_key, NATIONAL_NUMBER_DIGITS - KEY_DIGITS)
                if len(outcome) == 1:
                    kind = next(iter(outcome))
                else:
                    kind = ""
                    sevenths[len(keys)] = [
                        place._replace(kind=decided_kind(
                            key + digit, kinds.kinds(kinds.step(after_key, digit),
                                                     NATIONAL_NUMBER_DIGITS - KEY_DIGITS - 1)))
                        for digit in DIGITS]
                answer = place._replace(kind=kind)
                keys.append(interned.setdefault(answer, answer))
    return AreaCodeAnswers(keys, sevenths)


def decided_kind(prefix, outcome):
    if len(outcome) != 1:
        raise SourceError(f"numbers beginning with {prefix} are of several kinds ("
                          + ", ".join(kind or "none" for kind in sorted(outcome))
                          + f"); the answers decide a kind at {LONGEST_ANSWER_PREFIX} "
                          "digits at most")
    return next(iter(outcome))


def commonest(counts, inherited):
    """The answer most of the keys have; a tie goes to the inherited answer,
    which needs no row, else to the least."""
    most = max(counts.values())
    if counts[inherited] == most:
        return inherited
    return min(answer for answer, count in counts.items() if count == most)


def compressed(area_code, answers):
    """The rows of one area code.  The area code's row gives the answer that
    most of its keys have, each prefix of four and then five digits the
    answer most of its keys have where that differs from what its nearest
    shorter row gives, and each key its own answer where that still differs;
    a key that needs its seventh digit always has its row, and rows of seven
    digits follow where their answer differs from the key's.  No row is
    needed where nothing is known."""
    rows = []

    def cover(prefix, first, keys, inherited):
        if len(prefix) == KEY_DIGITS:
            own = answers.keys[first]
            if own != inherited or first in answers.sevenths:
                rows.append((prefix, own))
            for digit, answer in zip(DIGITS, answers.sevenths.get(first, ())):
                if answer != own:
                    rows.append((prefix + digit, answer))
            return
        counts = collections.Counter(answers.keys[first:first + keys])
        chosen = commonest(counts, inherited)
        if chosen != inherited:
            rows.append((prefix, chosen))
        if len(counts) == 1 and not any(first <= key < first + keys for key in answers.sevenths):
            return
        for index, digit in enumerate(DIGITS):
            cover(prefix + digit, first + index * keys // 10, keys // 10, chosen)

    cover(area_code, 0, len(answers.keys), NOTHING)
    return rows


def build_answers(table_rows, countries, zones, kinds):
    """{area code: AreaCodeAnswers} for every area code 200 to 999 and the
    rows that give them.  Area codes without places whose numbers are all of
    one kind are settled at three digits, without walking their keys."""
    table = {row.prefix: row for row in table_rows}
    placed = {row.prefix[:3] for row in table_rows}
    facts = {}
    rows = []
    for area_code in AREA_CODES:
        state = kinds.walk(area_code)
        outcome = kinds.kinds(state, NATIONAL_NUMBER_DIGITS - len(area_code))
        if area_code not in placed and len(outcome) == 1:
            answer = NOTHING._replace(kind=next(iter(outcome)))
            facts[area_code] = AreaCodeAnswers([answer] * 10 ** (KEY_DIGITS - 3), {})
        else:
            facts[area_code] = area_code_answers(area_code, table, countries, zones,
                                                 kinds, state)
        rows += compressed(area_code, facts[area_code])
    rows.sort()
    return facts, rows


def expand_answers(rows):
    """{area code: AreaCodeAnswers} as a reader of the rows finds them: a key
    takes the longest row that begins it, a seven-digit prefix the longest
    row of up to seven digits.  Area codes without rows are left out."""
    by_area_code = collections.defaultdict(dict)
    for prefix, answer in rows:
        by_area_code[prefix[:3]][prefix] = answer
    expanded = {}
    for area_code, prefixes in by_area_code.items():
        keys = []
        sevenths = {}
        for exchange in range(10 ** (KEY_DIGITS - 3)):
            key = f"{area_code}{exchange:03d}"
            own = longest_row(prefixes, key) or NOTHING
            if any(key + digit in prefixes for digit in DIGITS):
                sevenths[exchange] = [prefixes.get(key + digit, own) for digit in DIGITS]
            keys.append(own)
        expanded[area_code] = AreaCodeAnswers(keys, sevenths)
    return expanded


def check_answer_rows(rows):
    """Refuses a row that breaks the format of nanp-answers.csv."""
    seen = set()
    previous = ""
    for prefix, answer in rows:
        problem = None
        if not ANSWER_PREFIX_PATTERN.fullmatch(prefix):
            problem = "prefix is not 3 to 7 digits beginning with 2 to 9"
        elif prefix <= previous:
            problem = "prefix out of order or twice"
        elif len({bool(answer.place), bool(answer.code), bool(answer.country)}) != 1:
            problem = "place, code and country are not all given or all empty"
        elif answer.time_zone and not answer.place:
            problem = "time zone without a place"
        elif answer.zone_source and not answer.time_zone:
            problem = "zone source without a time zone"
        elif answer.time_zone and answer.zone_source not in ZONE_SOURCES:
            problem = "time zone without a known zone source"
        elif answer.place and not (CODE_PATTERN.fullmatch(answer.code)
                                   and CODE_PATTERN.fullmatch(answer.country)):
            problem = "code or country is not two capital letters"
        elif any(unicodedata.category(c) == "Cc" for c in answer.place):
            problem = "control character in the place"
        elif answer.time_zone and not all(ZONE_NAME_PATTERN.fullmatch(zone) for zone
                                          in answer.time_zone.split(ZONE_SEPARATOR)):
            problem = "time zone is not zone names joined by one blank"
        elif answer.kind and answer.kind not in KINDS:
            problem = "unknown kind"
        elif len(prefix) == LONGEST_ANSWER_PREFIX and prefix[:KEY_DIGITS] not in seen:
            problem = "seven-digit row without the row of its key"
        if problem:
            raise SourceError(f"bad answer row {prefix} {answer}: {problem}")
        seen.add(prefix)
        previous = prefix


def check_answers(rows, facts, table_rows):
    """The answers table, read back, must give every key the answer worked
    out for it, and must agree with nanp.csv: a place exactly where nanp.csv
    files the key, the same code, and the whole place fitted as nanp.csv
    fits it; a key's seven-digit prefixes differ from it in their kind only."""
    check_answer_rows(rows)
    expanded = expand_answers(rows)
    table = {row.prefix: row for row in table_rows}
    placed = {row.prefix[:3] for row in table_rows}
    for area_code in AREA_CODES:
        expected = facts[area_code]
        found = expanded.get(area_code, AreaCodeAnswers([NOTHING] * len(expected.keys), {}))
        if found != expected:
            exchange = next(exchange for exchange, answer in enumerate(found.keys)
                            if answer != expected.keys[exchange]
                            or found.sevenths.get(exchange) != expected.sevenths.get(exchange))
            raise SourceError(f"the answers table gives {area_code}{exchange:03d} "
                              f"{found.keys[exchange]}, not {expected.keys[exchange]}, "
                              "or other answers for its seven-digit prefixes")
        if area_code not in placed:
            if any(answer.place for answer in found.keys):
                raise SourceError(f"answers of area code {area_code}: a place that nanp.csv "
                                  "does not have")
            continue
        for exchange, answer in enumerate(found.keys):
            key = f"{area_code}{exchange:03d}"
            row = longest_row(table, key)
            if row is None:
                problem = "a place that nanp.csv does not have" if answer.place else None
            elif not answer.place:
                problem = f"no place, nanp.csv {row.place!r}"
            elif answer.code != row.code:
                problem = f"code {answer.code!r}, nanp.csv {row.code!r}"
            elif cut_place(transliterate(answer.place)) != row.place:
                problem = f"place {answer.place!r}, nanp.csv {row.place!r}"
            else:
                problem = None
            if problem is None and any(seventh._replace(kind="") != answer._replace(kind="")
                                       for seventh in found.sevenths.get(exchange, ())):
                problem = "a seven-digit prefix with another place, code, country or time zone"
            if problem:
                raise SourceError(f"answers of {key}: {problem}")


def answers_summary(rows, facts):
    placed = long_names = without_zone = 0
    undecided = []
    for area_code, answers in facts.items():
        for exchange, answer in enumerate(answers.keys):
            if answer.place:
                placed += 1
                long_names += len(answer.place) > PLACE_LENGTH
                without_zone += not answer.time_zone
        undecided += [f"{area_code}{exchange:03d}" for exchange in sorted(answers.sevenths)]
    return (f"answers: {len(rows)} rows; {placed} keys with a place, {long_names} of them "
            f"with a name longer than {PLACE_LENGTH} characters, {without_zone} without a "
            f"time zone; keys that need the seventh digit: {len(undecided)}"
            + (f" ({' '.join(undecided)})" if undecided else ""))


def write_answers(rows, out):
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(ANSWERS_HEADER)
    for prefix, answer in rows:
        writer.writerow((prefix,) + tuple(answer))
