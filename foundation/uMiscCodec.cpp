#include "foundation/uMiscCodec.h"

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "foundation/KeyParams.h"
#include "platform/LittleEndian.h"

namespace vek {

namespace {

constexpr size_t kBlockBytes = 8192;
constexpr int kBlockDistinct = 200;
constexpr int kPairSlots = 8192;
// A table the encoder writes nests at most 256 deep (two pending entries and an end
// mark a level); anything deeper is a cycle.
constexpr size_t kExpandStackLimit = 1024;
constexpr size_t kCopySlack = 16;
constexpr uint64_t kClosesFlag = 0x100;

// Copies bytes written earlier in the same buffer (src + n <= dst). Short runs move
// 16 bytes at once: the one load happens before the store, so the bytes past n that
// it also writes land in the slack or are overwritten by what follows.
inline void CopyEarlier(uint8_t* dst, const uint8_t* src, size_t n) {
  if (n <= kCopySlack) {
    uint8_t chunk[kCopySlack];
    std::memcpy(chunk, src, kCopySlack);
    std::memcpy(dst, chunk, kCopySlack);
  } else {
    std::memcpy(dst, src, n);
  }
}

// Counts of adjacent pairs in one block, open addressing with a linear probe. A bitmap
// of the slots in use keeps the per-pair scans and the reset to what the block touched.
struct PairHash {
  std::array<uint8_t, kPairSlots> left{}, right{}, count{};
  std::array<uint64_t, kPairSlots / 64> inUse{};

  // The slot of (a, b), claiming a free one on its probe path; -1 when all are taken.
  int Slot(uint8_t a, uint8_t b) {
    int i = (a ^ (b << 5)) & (kPairSlots - 1);
    for (int n = 0; n < kPairSlots; ++n) {
      if ((left[i] == a && right[i] == b) || count[i] == 0) {
        left[i] = a;
        right[i] = b;
        inUse[i >> 6] |= uint64_t(1) << (i & 63);
        return i;
      }
      i = (i + 1) & (kPairSlots - 1);
    }
    return -1;
  }
  void Increment(uint8_t a, uint8_t b) {
    int i = Slot(a, b);
    if (i >= 0 && count[i] != 255) ++count[i];
  }
  void Decrement(uint8_t a, uint8_t b) {
    int i = Slot(a, b);
    if (i >= 0 && count[i] > 1) --count[i];
  }
  // The lowest slot with the highest count above 2, or -1.
  int Best() const {
    int best = 2, slot = -1;
    for (size_t w = 0; w < inUse.size(); ++w) {
      for (uint64_t bits = inUse[w]; bits; bits &= bits - 1) {
        int i = static_cast<int>(w * 64 + std::countr_zero(bits));
        if (count[i] > best) {
          best = count[i];
          slot = i;
        }
      }
    }
    return slot;
  }
  void Reset() {
    for (size_t w = 0; w < inUse.size(); ++w) {
      for (uint64_t bits = inUse[w]; bits; bits &= bits - 1) {
        int i = static_cast<int>(w * 64 + std::countr_zero(bits));
        left[i] = right[i] = count[i] = 0;
      }
      inUse[w] = 0;
    }
  }
};

// Encodes one block from in[pos...] and answers the bytes it took.
size_t EncodeBlock(const uint8_t* in, size_t avail, PairHash* hash, std::vector<uint8_t>& out) {
  std::array<uint8_t, kBlockBytes> buf;
  std::array<bool, 256> used{};
  hash->Reset();
  size_t size = 0;
  int distinct = 0;
  while (size < kBlockBytes && size < avail && distinct < kBlockDistinct) {
    uint8_t c = in[size];
    buf[size++] = c;
    if (!used[c]) {
      used[c] = true;
      ++distinct;
    }
    if (size > 1) hash->Increment(buf[size - 2], c);
  }
  const size_t taken = size;

  std::array<uint8_t, 256> left, right{};
  for (int c = 0; c < 256; ++c) left[c] = static_cast<uint8_t>(c);
  auto isPair = [&](int c) { return left[c] != c; };

  for (;;) {
    int code = -1;
    for (int c = 255; c >= 0; --c) {
      if (!used[c] && !isPair(c)) {
        code = c;
        break;
      }
    }
    if (code < 0) break;
    const int slot = hash->Best();
    if (slot < 0) break;
    const uint8_t a = hash->left[slot], b = hash->right[slot];
    const uint8_t k = static_cast<uint8_t>(code);
    // Left to right, each occurrence of the pair becomes the code; the bytes between
    // occurrences move as runs (late pairs are rare, and most passes move little).
    size_t w = 0, r = 0;
    uint8_t* const data = buf.data();
    for (;;) {
      size_t at = r;
      for (;;) {
        const void* hit = at + 1 < size ? std::memchr(data + at, a, size - 1 - at) : nullptr;
        if (!hit) {
          at = size;
          break;
        }
        at = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data);
        if (data[at + 1] == b) break;
        ++at;
      }
      if (w != r) std::memmove(data + w, data + r, at - r);
      w += at - r;
      r = at;
      if (r >= size) break;
      if (w > 0) {
        hash->Decrement(data[w - 1], a);
        hash->Increment(data[w - 1], k);
      }
      if (r + 2 < size) {
        hash->Decrement(b, data[r + 2]);
        hash->Increment(k, data[r + 2]);
      }
      data[w++] = k;
      r += 2;
    }
    size = w;
    left[code] = a;
    right[code] = b;
    hash->count[slot] = 1;
  }

  // The pair table, run-coded: literal runs as 127 + length, else a count of entries.
  for (int c = 0; c < 256;) {
    int len;
    if (!isPair(c)) {
      len = 1;
      ++c;
      while (len < 127 && c < 256 && !isPair(c)) {
        ++len;
        ++c;
      }
      out.push_back(static_cast<uint8_t>(len + 127));
      len = 0;
      if (c == 256) break;
    } else {
      len = 0;
      ++c;
      while ((len < 127 && c < 256 && isPair(c)) || (len < 125 && c < 254 && isPair(c + 1))) {
        ++len;
        ++c;
      }
      out.push_back(static_cast<uint8_t>(len));
      c -= len + 1;
    }
    for (int i = 0; i <= len; ++i, ++c) {
      out.push_back(left[c]);
      if (isPair(c)) out.push_back(right[c]);
    }
  }
  le::AppendU16(out, static_cast<uint16_t>(size));
  out.insert(out.end(), buf.begin(), buf.begin() + static_cast<ptrdiff_t>(size));
  return taken;
}

// Bounded reader over the input; every read answers false past the end.
struct Reader {
  const uint8_t* p;
  size_t size, pos = 0;
  size_t Left() const { return size - pos; }
  bool U8(uint8_t& v) {
    if (pos >= size) return false;
    v = p[pos++];
    return true;
  }
  bool U16(uint32_t& v) {
    if (Left() < 2) return false;
    v = le::GetU16(p + pos);
    pos += 2;
    return true;
  }
  bool U32(uint32_t& v) {
    if (Left() < 4) return false;
    v = le::GetU32(p + pos);
    pos += 4;
    return true;
  }
};

bool ReadPairTable(Reader& in, std::array<uint8_t, 256>& left, std::array<uint8_t, 256>& right) {
  for (int c = 0; c < 256; ++c) left[c] = static_cast<uint8_t>(c);
  int c = 0;
  while (c < 256) {
    uint8_t k;
    if (!in.U8(k)) return false;
    int entries = k;
    if (k > 127) {
      c += k - 127;
      entries = 0;
      if (c == 256) break;
      if (c > 256) return false;
    }
    for (int i = 0; i <= entries; ++i, ++c) {
      uint8_t l;
      if (c >= 256 || !in.U8(l)) return false;
      if (l != c) {
        if (!in.U8(right[c])) return false;
        left[c] = l;
      }
    }
  }
  return true;
}

std::vector<uint8_t> DecodeBytes(const uint8_t* data, size_t size, bool& ok) {
  ok = false;
  std::vector<uint8_t> out;
  Reader in{data, size};
  uint32_t first, flags = 0, decoded;
  if (!in.U32(first)) return out;
  if (first == kBytePairMagic) {
    if (!in.U32(flags) || !in.U32(decoded)) return out;
  } else {
    decoded = first;
  }
  if (decoded > kBytePairMaxDecodedSize) return out;
  const bool shortLengths = flags & 1;
  // The output starts at a few times the packed size and doubles as needed, so a
  // damaged header's claim costs nothing until bytes arrive; the slack lets short
  // copies move a whole vector register even at the very end.
  size_t capacity = std::min<size_t>(decoded, std::max<size_t>(size * 4, size_t(1) << 16));
  out.resize(capacity + kCopySlack);
  uint8_t* base = out.data();
  size_t written = 0;
  // Makes room for n more bytes; false when they would pass the declared size.
  auto room = [&](size_t n) {
    if (n <= capacity - written) return true;
    if (n > decoded - written) return false;
    capacity = std::min<size_t>(decoded, std::max(written + n, capacity * 2));
    out.resize(capacity + kCopySlack);
    base = out.data();
    return true;
  };
  std::array<uint8_t, 256> left, right{};
  // Once a pair code has been expanded in a block, later occurrences copy its bytes
  // from where they were first written.
  std::array<uint32_t, 256> doneStart, doneLength;
  // A pending value and, when it closes a code's first expansion, where that began:
  // code in the low byte, flag in bit 8, start from bit 32.
  std::array<uint64_t, kExpandStackLimit> stack;
  while (in.Left() > 0) {
    if (!ReadPairTable(in, left, right)) return {};
    uint32_t n;
    if (!(shortLengths ? in.U16(n) : in.U32(n)) || n > in.Left()) return {};
    doneLength.fill(0);
    const uint8_t* packed = data + in.pos;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t c = packed[i];
      if (left[c] == c) {
        if (!room(1)) return {};
        base[written++] = c;
        continue;
      }
      if (const uint32_t length = doneLength[c]) {
        if (!room(length)) return {};
        CopyEarlier(base + written, base + doneStart[c], length);
        written += length;
        continue;
      }
      size_t depth = 0;
      stack[depth++] = c;
      while (depth > 0) {
        const uint64_t p = stack[--depth];
        const uint8_t v = static_cast<uint8_t>(p);
        if (p & kClosesFlag) {
          doneStart[v] = static_cast<uint32_t>(p >> 32);
          doneLength[v] = static_cast<uint32_t>(written - (p >> 32));
        } else if (left[v] == v) {
          if (!room(1)) return {};
          base[written++] = v;
        } else if (const uint32_t length = doneLength[v]) {
          if (!room(length)) return {};
          CopyEarlier(base + written, base + doneStart[v], length);
          written += length;
        } else {
          if (depth + 3 > kExpandStackLimit) return {};
          stack[depth++] = uint64_t(written) << 32 | kClosesFlag | v;
          stack[depth++] = right[v];
          stack[depth++] = left[v];
        }
      }
    }
    in.pos += n;
  }
  if (written != decoded) return {};
  ok = true;
  out.resize(written);
  return out;
}

}  // namespace

std::unique_ptr<TMemoryStream> BytePairEncode(std::unique_ptr<TMemoryStream> input) {
  std::vector<uint8_t> out;
  const size_t size = input ? input->Data().size() : 0;
  out.reserve(512 * 1024);
  le::AppendU32(out, kBytePairMagic);
  le::AppendU32(out, 1);
  le::AppendU32(out, static_cast<uint32_t>(size));
  const uint8_t* data = input ? input->Memory() : nullptr;
  auto hash = std::make_unique<PairHash>();
  size_t pos = 0;
  do {
    pos += EncodeBlock(data + pos, size - pos, hash.get(), out);
  } while (pos < size);
  out.shrink_to_fit();
  return std::make_unique<TMemoryStream>(std::move(out));
}

std::unique_ptr<TMemoryStream> BytePairDecode(std::unique_ptr<TMemoryStream> input) {
  if (!input) return nullptr;
  bool ok;
  std::vector<uint8_t> out = DecodeBytes(input->Memory(), input->Data().size(), ok);
  input.reset();
  if (!ok) return nullptr;
  return std::make_unique<TMemoryStream>(std::move(out));
}

std::unique_ptr<TMemoryStream> BytePairCodec(std::unique_ptr<TMemoryStream> input, bool decode) {
  return decode ? BytePairDecode(std::move(input)) : BytePairEncode(std::move(input));
}

uint32_t BufferChecksum(const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint16_t counter = 0;
  uint16_t sum[4] = {};
  for (size_t w = 0; w < length / 8; ++w, p += 8) {
    counter = static_cast<uint16_t>(counter + 775);
    for (int lane = 0; lane < 4; ++lane)
      sum[lane] = static_cast<uint16_t>(sum[lane] + (le::GetU16(p + 2 * lane) ^ counter));
  }
  uint32_t low = uint32_t(sum[0]) | uint32_t(sum[1]) << 16;
  uint32_t high = uint32_t(sum[2]) | uint32_t(sum[3]) << 16;
  return low ^ high;
}

uint16_t CRC16(const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t r = 0;
  for (size_t i = 0; i < length; ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      uint32_t f = (r >> 15) & 1;
      r = ((r << 1) | ((p[i] >> bit) & 1)) & 0xFFFF;
      if (f) r ^= 0x1021;
    }
  }
  uint16_t reversed = 0;
  for (int bit = 0; bit < 16; ++bit)
    if (r & (1u << bit)) reversed |= static_cast<uint16_t>(1u << (15 - bit));
  return reversed;
}

std::string CRC16Hex(const void* data, size_t length) {
  static const char kDigits[] = "0123456789ABCDEF";
  uint16_t v = CRC16(data, length);
  std::string s(4, '0');
  for (int i = 0; i < 4; ++i) s[i] = kDigits[(v >> (12 - 4 * i)) & 0xF];
  return s;
}

bool WriteChecksummedStream(TStream* payload, TStream* destination) {
  if (!payload || !destination) return false;
  std::string bytes;
  payload->SetPosition(0);
  bytes.resize(static_cast<size_t>(payload->Size()));
  payload->ReadBuffer(bytes.data(), bytes.size());
  destination->WriteU32(kChecksummedMagic);
  destination->WriteU32(BufferChecksum(bytes.data(), bytes.size()));
  destination->WriteU32(static_cast<uint32_t>(bytes.size()));
  destination->WriteBuffer(bytes.data(), bytes.size());
  return true;
}

std::unique_ptr<TMemoryStream> ReadChecksummedStream(TStream* stream) {
  if (!stream || stream->Remaining() < 12) return nullptr;
  if (stream->ReadU32() != kChecksummedMagic) return nullptr;
  uint32_t checksum = stream->ReadU32();
  uint32_t length = stream->ReadU32();
  if (length > stream->Remaining()) return nullptr;
  std::vector<uint8_t> bytes(length);
  stream->ReadBuffer(bytes.data(), length);
  if (BufferChecksum(bytes.data(), bytes.size()) != checksum) return nullptr;
  return std::make_unique<TMemoryStream>(std::move(bytes));
}

std::string HexCodec(std::string_view text, bool decode) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  if (!decode) {
    out.reserve(text.size() * 2);
    for (char ch : text) {
      uint8_t b = static_cast<uint8_t>(ch);
      out.push_back(kDigits[b & 0xF]);
      out.push_back(kDigits[b >> 4]);
    }
    return out;
  }
  auto value = [](char c) -> uint8_t {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    return 0;
  };
  out.reserve(text.size() / 2);
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<char>(value(text[i]) | value(text[i + 1]) << 4));
  return out;
}

std::string ScrambleString(std::string_view text, bool /*direction*/, uint32_t key) {
  const uint32_t seed =
      (static_cast<uint32_t>(text.size()) + (key ^ keyparams::kScrambleStringConstant)) & 0xFF;
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    uint32_t n = static_cast<uint32_t>(i + 1);
    out[i] = static_cast<char>(static_cast<uint8_t>(out[i]) ^ ((n + (n ^ seed)) & 0xFF));
  }
  return out;
}

void ScrambleBuffer(void* data, size_t length, int direction, uint32_t key) {
  uint8_t* p = static_cast<uint8_t*>(data);
  const uint32_t seed = (static_cast<uint32_t>(length) + key) ^ keyparams::kScrambleBufferMask;
  uint32_t f[2] = {seed, seed};
  uint32_t k[2] = {keyparams::kScrambleBufferStart, keyparams::kScrambleBufferStart};
  for (size_t w = 0; w < length / 8; ++w, p += 8) {
    for (int lane = 0; lane < 2; ++lane) {
      uint8_t* q = p + 4 * lane;
      k[lane] = f[lane] ^ (k[lane] + keyparams::kScrambleBufferStep);
      uint32_t in = le::GetU32(q);
      uint32_t out = in ^ k[lane];
      f[lane] = direction == kUnscramble ? out : in;
      for (int i = 0; i < 4; ++i) q[i] = static_cast<uint8_t>(out >> (8 * i));
    }
  }
}

}  // namespace vek
