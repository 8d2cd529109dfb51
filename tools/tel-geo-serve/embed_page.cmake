# cmake -DIN=page/index.html -DOUT=page.cc -P embed_page.cmake
# Writes OUT, a C++ source that defines telgeo::placing::kPage as the bytes
# of IN (tools/tel-geo-serve/page.h), so that the server carries its page.
file(READ ${IN} bytes HEX)
string(LENGTH "${bytes}" hex_length)
math(EXPR length "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT}.new "// Made by embed_page.cmake from ${IN}; not edited by hand.
#include \"tools/tel-geo-serve/page.h\"

namespace telgeo::placing {
namespace {
const unsigned char kBytes[] = {
${bytes}0};
}  // namespace

extern const std::string_view kPage(reinterpret_cast<const char*>(kBytes), ${length});

}  // namespace telgeo::placing
")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
