// A save of an earlier play for the whole-program tests, written by the save-file
// writer: the demo's title, a date and an excerpt, no thumbnail.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/KeyParams.h"
#include "foundation/uStreams.h"
#include "platform/Sjis.h"
#include "script/VekSaveData.h"

namespace vek {

// utf8Excerpt: the last words read, as the save's header keeps them.
inline std::string OldSave(double stamp, std::string_view utf8Excerpt) {
  TVekSaveData save(static_cast<int32_t>(keyparams::kDefaultCodeKey));
  save.SetHeader(Sjis(u8"灯台守の手紙"), "", "", "", Utf8ToSjis(utf8Excerpt), stamp);
  TMemoryStream body;
  body.WriteBuffer("old", 3);
  save.SetBody(body);
  TMemoryStream out;
  EXPECT_TRUE(save.SaveToStream(&out, true, true));
  return std::string(out.View());
}

}  // namespace vek
