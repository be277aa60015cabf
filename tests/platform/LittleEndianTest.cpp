// Little-endian fields read from and appended to byte strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/LittleEndian.h"

using namespace vek;

// Offset 1 skips the 0xAA, so fields need no alignment. The bytes F7 FF FF FF are -9 in two's
// complement.
TEST(LittleEndian, StringFieldsAtAnOffsetAndAppended) {
  const std::string bytes("\xAA\x78\x56\x34\x12\xF7\xFF\xFF\xFF", 9);
  EXPECT_EQ(le::GetU32(bytes, 1), 0x12345678u);
  EXPECT_EQ(le::GetI32(bytes, 5), -9);
  EXPECT_EQ(le::GetI32(bytes, 1), 0x12345678);

  // Appending keeps what is there: 1 + 4 + 4 + 2 bytes make 11.
  std::string out("x");
  le::AppendU32(out, 0x12345678u);
  le::AppendU32(out, static_cast<uint32_t>(-9));
  le::AppendU16(out, 0xBEEF);
  EXPECT_EQ(out, std::string("x\x78\x56\x34\x12\xF7\xFF\xFF\xFF\xEF\xBE", 11));
  std::vector<uint8_t> vec;
  le::AppendU32(vec, 0x01020304u);
  EXPECT_EQ(vec, (std::vector<uint8_t>{4, 3, 2, 1}));
}
