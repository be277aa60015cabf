// Arbitrary bytes as each of the text tables the game ships or the player's settings
// file: read, written back over the same text and read again; and as the random table.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/SystemConfigLib.h"
#include "foundation/uMisc_Math.h"
#include "fuzz/FuzzSandbox.h"
#include "fuzz/FuzzSeeds.h"

using namespace vek;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Sandbox();
  fuzz::WriteSeeds(*argc, *argv,
                   {"ScreenWidth=640\r\nkey0=13,click\r\nCodeKey=$123456\r\n",
                    "FullScreen=1\r\nFont0Name=none\r\nTCPPassWord=abc\r\nact0=a,b,,c\r\n",
                    "Error=%%%app: %%%n\nYes=1\rNo"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TSystemData record;
  {
    TMemoryStream s(bytes);
    LoadSystemConfig(record, &s);
  }
  {
    TMemoryStream s(bytes);
    LoadVoiceActorLists(record, &s);
  }
  {
    TMemoryStream s(bytes);
    LoadMessageTable(&s);
    MessageTable().Clear();
  }
  {
    TMemoryStream s(bytes);
    LoadUserConfigStream(record, &s);
    // What is written back over the old text reads back as the same settings.
    TMemoryStream saved(bytes);
    SaveUserConfigStream(record, saved);
    saved.SetPosition(0);
    TSystemData again;
    LoadUserConfigStream(again, &saved);
    if (again.FullScreen != record.FullScreen || again.StreamLength != record.StreamLength ||
        again.FontName != record.FontName || again.TCPUserName != record.TCPUserName ||
        again.TCPPassWord != record.TCPPassWord || again.ActorVolume != record.ActorVolume)
      __builtin_trap();
  }
  {
    TMemoryStream s(bytes);
    if (LoadRandomTable(&s)) {
      TableRandom(static_cast<int32_t>(size) - 100);
      TableRandom(INT32_MIN);
      ResetRandomTable();
    }
  }
  return 0;
}
