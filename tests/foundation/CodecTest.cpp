/*
 * Pins down byte-level codecs: CRC and hex text, a word checksum, keyed scramblers, byte pair
 * compression and a checksummed stream container. Fixed expected bytes guard the stored formats,
 * while round trips cover varied data. Damaged input must yield a null result instead of partial
 * output. The Encode and Decode helpers wrap the stream interface in strings and also check that
 * results come back rewound to position 0.
 */
#include <gtest/gtest.h>

#include <random>

#include "foundation/KeyParams.h"
#include "foundation/uMiscCodec.h"

using namespace vek;

namespace {

// Takes ints so that values above 127 need no casts in the tables, and appends byte by byte so
// that embedded zeros survive.
std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// Little-endian, lowest byte first: 202 becomes CA 00 00 00.
std::string U32(uint32_t v) {
  return Bytes({int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24)});
}

std::string Encode(std::string_view in) {
  auto out = BytePairEncode(std::make_unique<TMemoryStream>(in));
  EXPECT_EQ(out->Position(), 0);
  // Copied out because the stream is destroyed when the function returns.
  return std::string(out->View());
}

// Decoded bytes, or "<none>" when the decoder refuses.
std::string Decode(std::string_view in) {
  auto out = BytePairDecode(std::make_unique<TMemoryStream>(in));
  if (!out) return "<none>";
  EXPECT_EQ(out->Position(), 0);
  return std::string(out->View());
}

const std::string kHeader1 = U32(kBytePairMagic) + U32(1);
const std::string kAllLiteral = Bytes({0xFE, 0x7F, 0xFE, 0xFF});

}  // namespace

TEST(Codec, CrcAndHexCheckValues) {
  EXPECT_EQ(CRC16("", 0), 0);
  EXPECT_EQ(CRC16("abc", 3), 0x11ED);
  EXPECT_EQ(CRC16("a", 1), 0x6100);
  // Four upper-case digits, zero-padded, highest digit first. HexCodec below uses the opposite
  // digit order within a byte.
  EXPECT_EQ(CRC16Hex("abc", 3), "11ED");
  EXPECT_EQ(CRC16Hex("", 0), "0000");

  // The low digit comes first: 'a' is 0x61 and becomes "16". Decoding ignores a leftover single
  // digit, reads characters that are not hex digits as 0 and accepts both letter cases.
  EXPECT_EQ(HexCodec("abc", false), "162636");
  EXPECT_EQ(HexCodec("16263", true), "ab");
  EXPECT_EQ(HexCodec("zz", true), std::string(1, '\0'));
  EXPECT_EQ(HexCodec("fF", true), "\xFF");
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(HexCodec(HexCodec(all, false), true), all);
}

TEST(Codec, BufferChecksumCoversWholeWordsOnly) {
  std::string word = Bytes({1, 0, 2, 0, 3, 0, 4, 0});
  // Lanes 1..4 XOR the first counter 775 (0x0307), then low half XOR high half.
  EXPECT_EQ(BufferChecksum(word.data(), 8), 0x03050306u ^ 0x03030304u);
  // Fewer than 8 bytes make no whole word, so the sum equals that of empty input. Likewise the
  // last 7 of the 15 bytes below do not affect the result.
  EXPECT_EQ(BufferChecksum("abcdefg", 7), 0u);
  EXPECT_EQ(BufferChecksum("", 0), 0u);
  std::string fifteen = word + "1234567";
  EXPECT_EQ(BufferChecksum(fifteen.data(), 15), BufferChecksum(word.data(), 8));
  // The counter makes the word's place count: swapped words give another sum.
  std::string a = word + "ABCDEFGH", b = "ABCDEFGH" + word;
  EXPECT_NE(BufferChecksum(a.data(), 16), BufferChecksum(b.data(), 16));
}

TEST(Codec, ScramblersInvertAndStayFixed) {
  // The inputs include empty text, embedded zeros and a double-byte character, since the string
  // form must keep the length and work on any byte value.
  for (std::string text : {std::string(), std::string("a"), std::string("data\\script.s"),
                           Bytes({0, 0x83, 0x5C, 0, 0xFF}), std::string(300, 'x')}) {
    std::string once = ScrambleString(text, false, keyparams::kArchiveNameKey);
    EXPECT_EQ(once.size(), text.size());
    EXPECT_EQ(ScrambleString(once, true, keyparams::kArchiveNameKey), text);
    if (!text.empty()) {
      EXPECT_NE(once, text);
    }
  }
  // The lengths sit around the 8-byte word: 0 and 7 contain no whole word, 9 leaves one byte over
  // and 4099 leaves three.
  for (size_t length : {0, 7, 8, 9, 4096 + 3}) {
    std::string plain(length, '\0');
    // Seeding with the length makes each run use the same bytes, so a failure can be repeated.
    std::mt19937 rng(static_cast<uint32_t>(length));
    for (char& c : plain) c = static_cast<char>(rng());
    std::string buf = plain;
    ScrambleBuffer(buf.data(), buf.size(), kScramble, keyparams::kArchiveEntryKey);
    size_t whole = length / 8 * 8;
    // Bytes after the last whole word stay as they were, so callers cannot count on a short tail
    // being scrambled.
    EXPECT_EQ(buf.substr(whole), plain.substr(whole)) << length;
    if (whole) {
      EXPECT_NE(buf.substr(0, whole), plain.substr(0, whole)) << length;
    }
    ScrambleBuffer(buf.data(), buf.size(), kUnscramble, keyparams::kArchiveEntryKey);
    EXPECT_EQ(buf, plain) << length;
  }
  // Archives and saves written once must read forever: these outputs may never change.
  EXPECT_EQ(HexCodec(ScrambleString("data\\a.s", false, keyparams::kArchiveNameKey), false),
            "2C9CED5CAF9C487C");
  std::string buf = "0123456789ABCDEF";
  ScrambleBuffer(buf.data(), buf.size(), kScramble, keyparams::kIndexBlockKey);
  EXPECT_EQ(HexCodec(buf, false), "6145B3212105F361339E021DC409021D");
}

TEST(Codec, BytePairExactForms) {
  // Empty input: header and one all-literal block of length 0.
  EXPECT_EQ(Encode(""), kHeader1 + U32(0) + kAllLiteral + Bytes({0, 0}));
  EXPECT_EQ(Decode(Encode("")), "");
  // No pair occurs three times: the bytes are stored as they are.
  EXPECT_EQ(Encode("abcabd"), kHeader1 + U32(6) + kAllLiteral + Bytes({6, 0}) + "abcabd");
  // The byte bringing the 200th distinct value closes the block.
  std::string distinct;
  for (int i = 0; i < 200; ++i) distinct.push_back(static_cast<char>(i));
  // The values 0 to 199 fill the first block, and "xy" starts a second one with its own table and
  // 16-bit length. The 32-bit size up front covers both blocks: 202.
  EXPECT_EQ(Encode(distinct + "xy"), kHeader1 + U32(202) + kAllLiteral + Bytes({200, 0}) +
                                         distinct + kAllLiteral + Bytes({2, 0}) + "xy");
}

TEST(Codec, BytePairLegacyAndHandMadeTables) {
  // Legacy form: decoded size first, 32-bit packed lengths.
  EXPECT_EQ(Decode(U32(3) + kAllLiteral + U32(3) + "abc"), "abc");
  // Code 0xFF = (a, b) and code 0xFE = (0xFF, 0xFF), nested.
  std::string table = Bytes({0xFE, 0x7F, 0xFD, 0xFF, 0xFF, 0x00, 0x61, 0x62});
  // FF gives "ab" and FE gives FF FF, hence "abab": 6 bytes from 2 codes. The older form has no
  // magic and a 4-byte packed length; the next line decodes the same data in the newer form with a
  // 2-byte length.
  EXPECT_EQ(Decode(U32(6) + table + U32(2) + Bytes({0xFF, 0xFE})), "ababab");
  EXPECT_EQ(Decode(kHeader1 + U32(6) + table + Bytes({2, 0, 0xFF, 0xFE})), "ababab");

  // A doubling chain 0xFF = ab ... 0xFB = 32 bytes: repeated codes are copied from
  // their first expansion, short and long ones alike, up to the last byte.
  std::string chain =
      Bytes({0xFE, 0x7F, 0xFA, 0xFC, 0xFC, 0x03, 0xFD, 0xFD, 0xFE, 0xFE, 0xFF, 0xFF, 'a', 'b'});
  auto ab = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "ab";
    return s;
  };
  // The seven codes expand to 32 + 32 + 2 + 16 + 1 + 2 + 16 = 101 bytes, so each pair code after
  // its first use can be served by copying earlier output.
  std::string packed = Bytes({0xFB, 0xFB, 0xFF, 0xFC, 'z', 0xFF, 0xFC});
  std::string expected = ab(16) + ab(16) + ab(1) + ab(8) + "z" + ab(1) + ab(8);
  EXPECT_EQ(Decode(kHeader1 + U32(static_cast<uint32_t>(expected.size())) + chain + Bytes({7, 0}) +
                   packed),
            expected);
  // The last code expands to bytes 86 to 101. Declared sizes of 100 and 99 run out inside that
  // expansion, and 84 runs out just before it, so the copying path has to check the limit as well.
  for (uint32_t shortBy : {1u, 2u, 17u})
    EXPECT_EQ(Decode(kHeader1 + U32(static_cast<uint32_t>(expected.size()) - shortBy) + chain +
                     Bytes({7, 0}) + packed),
              "<none>")
        << shortBy;
}

TEST(Codec, BytePairRoundTrips) {
  std::mt19937 rng(1234);
  auto random = [&](size_t n, int alphabet) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() % alphabet);
    return s;
  };
  std::string text;
  while (text.size() < 60000) text += "The quick brown fox jumps over the lazy dog. \r\n";
  // The inputs sit on the edges of the encoder's rules: run lengths one below, at and one above
  // 8192, and alphabets of 199 and 201 values on either side of the 200 that closes a block.
  std::vector<std::string> inputs = {"a",
                                     "aa",
                                     "aaa",
                                     std::string(8191, 'z'),
                                     std::string(8192, 'z'),
                                     std::string(8193, 'z'),
                                     random(100000, 256),
                                     random(30000, 4),
                                     random(20000, 199),
                                     random(20000, 201),
                                     text};
  for (const std::string& in : inputs) {
    std::string packed = Encode(in);
    EXPECT_EQ(Decode(packed), in) << in.size();
  }
  // A round trip alone would also pass if everything were stored as literals, so repetitive text
  // must shrink to under half.
  EXPECT_LT(Encode(text).size(), text.size() / 2);
}

TEST(Codec, BytePairRefusesDamagedContainers) {
  const std::string goodTable = kAllLiteral;
  // Rows aim at one defect each. The "entries past 256" row, for example, supplies 300 bytes of
  // filler so that it is not refused merely for running out of input.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"too short for a size", Bytes({1, 2})},
      {"header without size", kHeader1},
      {"over 64 MiB", kHeader1 + U32(kBytePairMaxDecodedSize + 1) + goodTable + Bytes({0, 0})},
      {"literal run past 256",
       kHeader1 + U32(1) + Bytes({0xFE, 0x7F, 0xC7, 0xC8, 0xFF}) + Bytes({1, 0, 'a'})},
      {"entries past 256",
       kHeader1 + U32(1) + Bytes({0xFE, 0x7F, 0xC7, 0xC8, 100}) + std::string(300, '\x01')},
      {"table cut short", kHeader1 + U32(1) + Bytes({0xFE, 0x7F})},
      {"packed length past the end", kHeader1 + U32(3) + goodTable + Bytes({9, 0}) + "abc"},
      {"expands beyond the declared size", kHeader1 + U32(2) + goodTable + Bytes({3, 0}) + "abc"},
      {"expands short of the declared size", kHeader1 + U32(9) + goodTable + Bytes({3, 0}) + "abc"},
      // 0xFE = (0xFF, 'x') and 0xFF = (0xFE, 'x'): a cycle through the left side.
      {"left cycle", kHeader1 + U32(1000) + Bytes({0xFE, 0x7F, 0xFD, 0xFF, 'x', 0, 0xFE, 'x'}) +
                         Bytes({1, 0, 0xFE})},
      // 0xFF = ('a', 0xFF): endless output through the right side.
      {"right cycle",
       kHeader1 + U32(1000) + Bytes({0xFE, 0x7F, 0xFE, 'a', 0xFF}) + Bytes({1, 0, 0xFF})},
  };
  // The two cycles need different guards. The right cycle emits an 'a' each round and eventually
  // passes the declared 1000 bytes, but the left cycle keeps descending without emitting anything,
  // so an output limit alone would not end it.
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), "<none>") << c.what;
  EXPECT_EQ(BytePairDecode(nullptr), nullptr);

  std::string packed = Encode("hello hello hello hello, the byte pairs say hello");
  // Cuts the container at each possible length, so a truncation in the header, table or packed
  // data must be noticed, even when just the last byte is gone.
  for (size_t n = 0; n < packed.size(); ++n) EXPECT_EQ(Decode(packed.substr(0, n)), "<none>") << n;
}

TEST(Codec, ChecksummedContainer) {
  TMemoryStream payload(std::string_view("payload of a save file"));
  TMemoryStream file;
  file.WriteBytes("head");
  // The container is written at the current position, after the 4 bytes of "head", so reading must
  // start from offset 4 and not from the beginning.
  ASSERT_TRUE(WriteChecksummedStream(&payload, &file));
  EXPECT_FALSE(WriteChecksummedStream(nullptr, &file));
  EXPECT_FALSE(WriteChecksummedStream(&payload, nullptr));

  file.SetPosition(4);
  auto back = ReadChecksummedStream(&file);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->View(), "payload of a save file");
  EXPECT_EQ(back->Position(), 0);

  const std::string good(file.View().substr(4));
  auto read = [](std::string bytes) {
    TMemoryStream s(bytes);
    return ReadChecksummedStream(&s);
  };
  std::string badMagic = good, flipped = good, longLength = good;
  badMagic[0] ^= 1;
  flipped[12] ^= 1;
  // The length field starts at offset 8. Changing its low byte from 22 to 100 claims more payload
  // than the stream holds.
  longLength[8] = 100;
  EXPECT_FALSE(read(badMagic));
  EXPECT_FALSE(read(flipped));
  EXPECT_FALSE(read(longLength));
  // Eleven bytes end inside the length field, so the header itself is incomplete.
  EXPECT_FALSE(read(good.substr(0, 11)));
  EXPECT_FALSE(ReadChecksummedStream(nullptr));
}
