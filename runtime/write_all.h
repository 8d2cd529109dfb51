// Writing a whole buffer to a descriptor: the one loop that every program
// here writes its output through.
#pragma once

#include <span>

namespace telgeo {

// Writes all of `bytes`, going on after a short write and after a signal
// (EINTR).  Returns 0, or the errno of the write that failed; a write that
// takes nothing without an error counts as EIO.
int writeAll(int descriptor, std::span<const char> bytes);

}  // namespace telgeo
