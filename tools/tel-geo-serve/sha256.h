// SHA-256 of a file's bytes, so that /v1/health names the table a server
// answers from in the form `sha256sum` prints.
#pragma once

#include <string>
#include <string_view>

namespace telgeo::placing {

// The digest of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

}  // namespace telgeo::placing
