// Reading a pair back the way the lookup reads it, from whatever producer,
// and judging every index record.  A key is sound when the lookup would find
// it with its text: the lookup's walk from the root stops at its record (the
// walk stops at the first equal key on its path, comparing the key length and
// key as a length-prefixed string), its block lies whole in the data file, and
// its entry lies within the chain of its block and decodes to 12 characters.
// Every other record gives a finding that names its record number.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/placing/pair_report.h"

namespace telgeo::placing {

PairReport verifyPair(std::span<const std::uint8_t> index, std::span<const std::uint8_t> data);

// Reads the pair in `directory` whole and judges it.  Both files are tried
// before a Failure names each one that cannot be read.
PairReport verifyPairIn(const std::string& directory);

}  // namespace telgeo::placing
