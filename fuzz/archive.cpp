// Feeds arbitrary bytes to the container decoders, the index loader and the archive
// reader. The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "foundation/uFilePack.h"
#include "foundation/uFileStream.h"
#include "foundation/uHashTable.h"
#include "foundation/uMiscCodec.h"
#include "fuzz/FuzzSandbox.h"

using namespace vek;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Sandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 4) {
    case 0: {
      auto out = BytePairDecode(std::make_unique<TMemoryStream>(bytes));
      if (out && out->Size() > kBytePairMaxDecodedSize) __builtin_trap();
      break;
    }
    case 1: {
      TMemoryStream in(bytes);
      ReadChecksummedStream(&in);
      break;
    }
    case 2: {
      TMemoryStream in(bytes);
      THashTable table(data[0] & 4 ? 256 : 512);
      if (table.LoadFromStream(&in)) {
        uint8_t rec[8];
        table.Get("startup.s", rec, sizeof rec);
        table.Add("startup.s", rec, sizeof rec);
        TMemoryStream again;
        if (!table.SaveToStream(&again)) __builtin_trap();
      }
      break;
    }
    default: {
      // The archive reader reads files only: the one path that writes each input.
      static const std::filesystem::path path = fuzz::Sandbox().Path() / "data0.pack";
      if (!WriteWholeFile(path, bytes)) break;
      TFilePack pack(path, data[0] & 4);
      pack.SetCheckCRC(data[0] & 8);
      pack.Exists("startup.s");
      for (int32_t i = 0; i < pack.Count() && i < 64; ++i) pack.OpenEntry(i);
      break;
    }
  }
  return 0;
}
