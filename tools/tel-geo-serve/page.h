// The page served at /: page/index.html, compiled in by the build
// (embed_page.cmake), so that the program needs no file beside it.
#pragma once

#include <string_view>

namespace telgeo::placing {

extern const std::string_view kPage;

}  // namespace telgeo::placing
