"""The number patterns of the metadata as automata over the ten digits:

- DigitPattern(text, where): a pattern read into an automaton whose state
  after some digits stands for every number that begins with them, made as
  far as it is walked: start, dead (after digits that begin no match),
  step(state, digit), accepts(state), fullmatch(number).  Syntax that it
  does not read raises SourceError, beginning with `where`;
- DIGITS and ALL_DIGITS: the ten digits, as a string and as a set.
"""

import re

from .sources import SourceError

DIGITS = "0123456789"
ALL_DIGITS = frozenset(DIGITS)


class DigitPattern:
    """A number pattern of the metadata as an automaton over the ten digits,
    so that one state stands for every number that begins with the digits
    read so far.  It reads only the syntax that the patterns of code 1 use:
    digits, \\d, classes of digits and ranges, groups, alternatives and the
    quantifiers ? * + {n} {n,} {n,m}.  Anything else is refused rather than
    guessed at, since a misread pattern would give wrong kinds silently."""

    QUANTIFIER = re.compile(r"\{([0-9]+)(,([0-9]*))?\}")

    def __init__(self, text, where):
        self.text = text
        self._where = where
        self._at = 0
        self._edges = []     # per state of the nondeterministic automaton
        self._free = []      # the states it reaches without reading a digit
        tree = self._alternatives()
        if self._at < len(text):
            self._refuse("')' without its '('")
        start = self._new_state()
        self._final = self._build(tree, start)
        # The deterministic automaton, made as far as it is walked.
        self._sets = []
        self._ids = {}
        self._next = {}
        self.dead = self._intern(frozenset())
        self.start = self._intern(self._closure([start]))

    def step(self, state, digit):
        key = (state, digit)
        if key not in self._next:
            targets = [target for source in self._sets[state]
                       for digits, target in self._edges[source] if digit in digits]
            self._next[key] = self._intern(self._closure(targets))
        return self._next[key]

    def accepts(self, state):
        return self._final in self._sets[state]

    def fullmatch(self, number):
        state = self.start
        for digit in number:
            state = self.step(state, digit)
        return self.accepts(state)

    def _refuse(self, what):
        raise SourceError(f"{self._where}: pattern {self.text!r}: {what} "
                          f"at character {self._at + 1}")

    def _peek(self):
        return self.text[self._at:self._at + 1]

    def _alternatives(self):
        branches = [self._sequence()]
        while self._peek() == "|":
            self._at += 1
            branches.append(self._sequence())
        return branches[0] if len(branches) == 1 else ("either", branches)

    def _sequence(self):
        items = []
        while self._peek() not in ("", "|", ")"):
            items.append(self._quantified(self._atom()))
        return ("sequence", items)

    def _atom(self):
        char = self._peek()
        if char in ALL_DIGITS:
            self._at += 1
            return ("digits", frozenset(char))
        if self.text.startswith("\\d", self._at):
            self._at += 2
            return ("digits", ALL_DIGITS)
        if char == "[":
            return self._class()
        if char == "(":
            if self.text.startswith("(?:", self._at):
                self._at += 3
            elif self.text.startswith("(?", self._at):
                self._refuse("a group other than (...) and (?:...) is not supported")
            else:
                self._at += 1
            tree = self._alternatives()
            if self._peek() != ")":
                self._refuse("'(' without its ')'")
            self._at += 1
            return tree
        self._refuse(f"{char!r} is not supported")

    def _class(self):
        self._at += 1
        if self._peek() == "^":
            self._refuse("a negated class is not supported")
        members = set()
        while self._peek() != "]":
            if self.text.startswith("\\d", self._at):
                self._at += 2
                members |= ALL_DIGITS
                continue
            low = self._peek()
            if low not in ALL_DIGITS:
                self._refuse("a class without its ']'" if not low
                             else f"{low!r} in a class is not supported")
            self._at += 1
            if self._peek() != "-":
                members.add(low)
                continue
            self._at += 1
            high = self._peek()
            if high not in ALL_DIGITS or high < low:
                self._refuse(f"a range from {low!r} that is not to a digit of {low} or more")
            self._at += 1
            members |= set(DIGITS[int(low):int(high) + 1])
        self._at += 1
        if not members:
            self._refuse("an empty class")
        return ("digits", frozenset(members))

    def _quantified(self, tree):
        bounds = self._quantifier()
        if bounds is None:
            return tree
        # A quantifier on a quantifier makes the first lazy or possessive in
        # the metadata's dialect: another language than the one read here.
        if self._peek() in ("?", "*", "+", "{"):
            self._refuse("a quantifier after a quantifier is not supported")
        return ("repeat", tree) + bounds

    def _quantifier(self):
        char = self._peek()
        if char in ("?", "*", "+"):
            self._at += 1
            return {"?": (0, 1), "*": (0, None), "+": (1, None)}[char]
        if char != "{":
            return None
        match = self.QUANTIFIER.match(self.text, self._at)
        if not match:
            self._refuse("'{' that begins no {n}, {n,} or {n,m}")
        least = int(match[1])
        most = least if match[2] is None else int(match[3]) if match[3] else None
        if most is not None and most < least:
            self._refuse(f"{match[0]} has its bounds the wrong way round")
        self._at = match.end()
        return least, most

    def _new_state(self):
        self._edges.append([])
        self._free.append([])
        return len(self._edges) - 1

    def _build(self, tree, entry):
        """Adds the tree's automaton after the state entry; returns the state
        where it ends.  Loops go back to states of their own only, so that a
        state shared by what comes before and after is never re-entered."""
        kind = tree[0]
        if kind == "digits":
            end = self._new_state()
            self._edges[entry].append((tree[1], end))
            return end
        if kind == "sequence":
            for item in tree[1]:
                entry = self._build(item, entry)
            return entry
        if kind == "either":
            end = self._new_state()
            for branch in tree[1]:
                self._free[self._build(branch, entry)].append(end)
            return end
        _, inner, least, most = tree
        for _ in range(least):
            entry = self._build(inner, entry)
        if most is None:
            loop = self._new_state()
            self._free[entry].append(loop)
            self._free[self._build(inner, loop)].append(loop)
            return loop
        end = self._new_state()
        self._free[entry].append(end)
        for _ in range(most - least):
            entry = self._build(inner, entry)
            self._free[entry].append(end)
        return end

    def _closure(self, states):
        seen = set(states)
        stack = list(states)
        while stack:
            for target in self._free[stack.pop()]:
                if target not in seen:
                    seen.add(target)
                    stack.append(target)
        return frozenset(seen)

    def _intern(self, states):
        if states not in self._ids:
            self._ids[states] = len(self._sets)
            self._sets.append(states)
        return self._ids[states]
