// The command line as a list of words: the arguments are joined with blanks
// and split again at every run of bytes 0 to 32, so "212 555" in one argument
// is two words and an empty argument is none.  Each word arrives as UTF-8 and
// is handed out in code page 437 ('?' for what the code page lacks).
#pragma once

#include "runtime/short_string.h"

namespace telgeo {

// Keeps the process's arguments (not copied: they live as long as the run).
void startCommandLine(int argc, const char* const* argv);

int paramCount();

// Word k, from 1; empty for k outside 1 to paramCount().  Cut to 255.
ShortString<kLongestShortString> paramStr(int k);

}  // namespace telgeo
