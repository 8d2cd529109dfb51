// The table's checksum in /v1/health is SHA-256 as sha256sum prints it,
// whatever the length of the table: the last block's padding takes one or
// two blocks, by where the length falls.
#include "tools/tel-geo-serve/sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_name.h"

namespace telgeo::testing {
namespace {

// One digest case: the bytes to hash and the lowercase hex digest that sha256sum prints for them.
struct DigestCase {
  std::string name;
  std::string bytes;
  std::string hex;
};

class Sha256 : public ::testing::TestWithParam<DigestCase> {};

// SHA-256 pads a message with one 0x80 byte and an 8-byte length, so n bytes take n + 9 rounded up
// to a multiple of 64. So 55 fills one block exactly (55 + 9 = 64) while 56 needs two, and 119
// fills two (119 + 9 = 128) while 120 needs three. The 63, 64 and 65 cases sit on either side of a
// whole block.
TEST_P(Sha256, IsWhatSha256sumPrints) {
  EXPECT_EQ(placing::sha256Hex(GetParam().bytes), GetParam().hex);
}

// Made with Python's hashlib.
INSTANTIATE_TEST_SUITE_P(
    Lengths, Sha256,
    ::testing::Values(
        DigestCase{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        DigestCase{
            "Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        DigestCase{"LengthFitsTheLastBlock",
                   std::string(55, 'a'),
                   "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        DigestCase{"LengthNeedsAnotherBlock",
                   std::string(56, 'a'),
                   "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        DigestCase{"OneShortOfABlock",
                   std::string(63, 'a'),
                   "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        DigestCase{"OneBlock",
                   std::string(64, 'a'),
                   "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        DigestCase{"OnePastABlock",
                   std::string(65, 'a'),
                   "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        DigestCase{"SecondBlockFitsTheLength",
                   std::string(119, 'a'),
                   "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        DigestCase{"SecondBlockNeedsAThird",
                   std::string(120, 'a'),
                   "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
        DigestCase{"ManyBlocks",
                   std::string(1000, 'a'),
                   "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"}),
    CaseName());

}  // namespace
}  // namespace telgeo::testing
