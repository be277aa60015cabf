#include "screens/TextEditor.h"

#include <algorithm>
#include <system_error>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/uDialogs.h"
#include "foundation/uFileStream.h"
#include "foundation/uMisc.h"
#include "imaging/ARGB8888Lib.h"
#include "platform/Display.h"
#include "platform/GamePath.h"
#include "platform/LittleEndian.h"
#include "platform/SafeFile.h"
#include "platform/Sjis.h"

namespace vek {
namespace {

namespace fs = std::filesystem;

constexpr size_t kFileNameAt = 0, kBackColorAt = 132, kFontNameAt = 136, kFontColorAt = 268,
                 kFontSizeAt = 272, kPadding = 3;
constexpr const char* kBackupFile = "GameData\\System\\editor_backup.txt";
constexpr const char* kRecordFile = "GameData\\System\\editor_data.dat";
constexpr const char* kWallpaper = "system\\editor\\wallpaper.bmp";
// The older place of the record, read only while this marker file exists.
constexpr const char* kLegacyMarker = "SaveData\\System\\Editor\\editor_data.dat";
constexpr const char* kLegacyRecord = "System\\TextEditor\\editor_data.dat";

// A length byte and the text, zero-filled to the field's end, then the padding.
void AppendText(std::string& out, std::string_view text) {
  const std::string_view cut = CutText(text, TTextEditorRecord::kTextMax);
  out += static_cast<char>(cut.size());
  out += cut;
  out.append(TTextEditorRecord::kTextMax - cut.size() + kPadding, '\0');
}

std::string GetText(std::string_view bytes, size_t at) {
  const size_t n = std::min<size_t>(static_cast<uint8_t>(bytes[at]), TTextEditorRecord::kTextMax);
  // With the byte after the text in view, a lead byte whose trail lies past the text's
  // end is left out too.
  return std::string(CutText(bytes.substr(at + 1, n + 1), n));
}

// At most the first max bytes of a file on disk; false when it cannot be read.
bool ReadHead(std::string_view sjisPath, size_t max, std::string& out) {
  out.clear();
  auto path = FindOnDisk(sjisPath);
  if (!path) return false;
  auto file = TFileStream::Open(*path, TFileMode::OpenRead);
  if (!file) return false;
  out.resize(max);
  out.resize(file->Read(out.data(), max));
  return true;
}

// A file of the game folder replaced whole, or left as it was.
bool WriteGameFile(std::string_view sjisPath, std::string_view bytes) {
  const auto existing = FindOnDisk(sjisPath);
  const auto target = existing ? existing : DiskPathForWrite(sjisPath);
  if (!target) {
    LogFailedWrite(sjisPath);
    return false;
  }
  const bool ok = ReplaceFileAtomically(*target, bytes);
  if (!existing) ForgetDiskListings();
  if (!ok) LogFailedWrite(sjisPath);
  return ok;
}

std::string PathText(const fs::path& path) {
  return Utf8ToSjis(path.string());
}

// A name from the record is trusted for writing only when it cannot have been cut to
// fit (a cut leaves 127 or 128 bytes) and holds no "?" put in for a character the
// record could not carry.
bool RecordNameWhole(std::string_view name) {
  return name.size() < TTextEditorRecord::kTextMax - 1 && name.find('?') == std::string_view::npos;
}

const std::vector<TFileFilter>& TextFilters() {
  static const std::vector<TFileFilter> filters = {{Sjis(u8"テキストファイル"), "*.txt"},
                                                   {Sjis(u8"全てのファイル"), "*.*"}};
  return filters;
}

}  // namespace

// ---------------------------------------------------------------- record

TTextEditorRecord::TTextEditorRecord() : FontName(Sjis(u8"ＭＳ ゴシック")) {}

TTextEditorRecord TTextEditorRecord::Decode(std::string_view bytes) {
  TTextEditorRecord r;
  if (bytes.size() < kSize) return r;
  r.FileName = GetText(bytes, kFileNameAt);
  r.BackColor = le::GetU32(bytes, kBackColorAt);
  r.FontName = GetText(bytes, kFontNameAt);
  r.FontColor = le::GetU32(bytes, kFontColorAt);
  r.FontSize = le::GetI32(bytes, kFontSizeAt);
  return r;
}

std::string TTextEditorRecord::Encode() const {
  std::string out;
  out.reserve(kSize);
  AppendText(out, FileName);
  le::AppendU32(out, BackColor);
  AppendText(out, FontName);
  le::AppendU32(out, FontColor);
  le::AppendU32(out, static_cast<uint32_t>(FontSize));
  return out;
}

// ---------------------------------------------------------------- text files

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kBadUtf8 = "\xEF\xBF\xBD";  // U+FFFD

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

bool IsBreak(std::string_view c) {
  return c == "\r\n" || c == "\n" || c == "\r";
}

size_t CharLenAt(std::string_view text, size_t i) {
  return text.compare(i, 2, "\r\n") == 0 ? 2 : SjisCharLen(text, i);
}

// The memo's characters, a CR LF pair as one.
std::vector<std::string_view> Chars(std::string_view text) {
  std::vector<std::string_view> chars;
  for (size_t i = 0; i < text.size();) {
    const size_t n = CharLenAt(text, i);
    chars.push_back(text.substr(i, n));
    i += n;
  }
  return chars;
}

// The memo's view rewrites every break as CR LF and each character in its one Shift-JIS
// form, so those count as unchanged.
bool SameChar(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (IsBreak(a) || IsBreak(b)) return IsBreak(a) && IsBreak(b);
  std::string ua, ub;
  return TrySjisToUtf8(a, ua) && TrySjisToUtf8(b, ub) && ua == ub;
}

// Builds the memo's text from a file's pieces, keeping what it cannot show as it came.
class TDecoder {
 public:
  // exact: the pieces are the memo's text already.
  TDecoder(TTextFile& file, bool exact) : f_(file), exact_(exact) {}

  // A run without line breaks: whole when it converts and comes back the same, else
  // character by character.
  void Piece(std::string_view piece) {
    if (piece.empty()) return;
    const bool sjis = f_.Encoding == TTextEncoding::ShiftJis;
    std::string shown, back;
    if (exact_ || IsAscii(piece)) {
      Add(piece, CountChars(piece));
      return;
    }
    if (sjis ? TrySjisToUtf8(piece, back) && Utf8ToSjis(back) == piece
             : TryUtf8ToSjis(piece, shown) && SjisToUtf8(shown) == piece) {
      Add(sjis ? piece : std::string_view(shown), CountChars(sjis ? piece : shown));
      return;
    }
    for (size_t i = 0; i < piece.size();) {
      const uint8_t lead = static_cast<uint8_t>(piece[i]);
      const size_t n = std::min(sjis          ? SjisCharLen(piece, i)
                                : lead < 0xC0 ? 1
                                : lead < 0xE0 ? 2
                                : lead < 0xF0 ? 3
                                              : 4,
                                piece.size() - i);
      const std::string_view c = piece.substr(i, n);
      i += n;
      bool shows, same;
      if (sjis) {
        shows = TrySjisToUtf8(c, back);
        same = shows && Utf8ToSjis(back) == c;
        shown = shows ? std::string(c) : "?";
      } else {
        shows = TryUtf8ToSjis(c, shown) && !shown.empty();
        same = shows && SjisToUtf8(shown) == c;
        if (!shows) shown = "?";
      }
      if (!shows) f_.Replaced = true;
      if (!same) Keep(c);
      Add(shown, 1);
    }
  }

  void Break(std::string_view brk, bool keep) {
    if (keep) Keep(brk);
    Add(brk, 1);
  }

 private:
  static size_t CountChars(std::string_view sjis) {
    size_t n = 0;
    for (size_t i = 0; i < sjis.size(); ++n) i += SjisCharLen(sjis, i);
    return n;
  }
  void Add(std::string_view shown, size_t chars) {
    f_.Text += shown;
    index_ += chars;
  }
  void Keep(std::string_view bytes) {
    f_.Kept.push_back({index_, std::string(bytes), f_.Encoding});
  }

  TTextFile& f_;
  const bool exact_;
  size_t index_ = 0;
};

TTextFile DecodeAs(std::string_view bytes, TTextEncoding encoding) {
  TTextFile f;
  f.Encoding = encoding;
  if (encoding == TTextEncoding::Utf8 && bytes.starts_with(kBom)) {
    f.Bom = true;
    bytes.remove_prefix(kBom.size());
  }
  // Neither a Shift-JIS trail byte nor a UTF-8 one is ever a CR or an LF.
  size_t crlf = 0, lf = 0, cr = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes.compare(i, 2, "\r\n") == 0) {
      ++crlf;
      ++i;
    } else if (bytes[i] == '\n') {
      ++lf;
    } else if (bytes[i] == '\r') {
      ++cr;
    }
  }
  if (lf == 0 && cr == 0)
    f.Breaks = TLineBreaks::CrLf;
  else if (crlf == 0 && cr == 0)
    f.Breaks = TLineBreaks::Lf;
  else
    f.Breaks = TLineBreaks::AsTheyStand;
  // Among mixed breaks, one the player's edits would turn into CR LF is kept.
  const bool keepLoneBreaks = f.Breaks == TLineBreaks::AsTheyStand;
  // Most files convert whole and come back the same: then one conversion serves.
  std::string whole, back;
  const bool sjis = encoding == TTextEncoding::ShiftJis;
  const bool exact =
      sjis ? IsAscii(bytes) || (TrySjisToUtf8(bytes, back) && Utf8ToSjis(back) == bytes)
           : TryUtf8ToSjis(bytes, whole) && SjisToUtf8(whole) == bytes;
  if (exact && !sjis) bytes = whole;
  f.Text.reserve(bytes.size());
  TDecoder decoder(f, exact);
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    decoder.Piece(bytes.substr(start, i - start));
    const size_t n = bytes.compare(i, 2, "\r\n") == 0 ? 2 : 1;
    decoder.Break(bytes.substr(i, n), keepLoneBreaks && n == 1);
    i += n - 1;
    start = i + 1;
  }
  decoder.Piece(bytes.substr(start));
  return f;
}

// A kept character in the encoding being written; lost counts one it cannot hold.
std::string KeptBytes(const TKeptChar& k, std::string_view shown, TTextEncoding to, size_t& lost) {
  if (k.Encoding == to) return k.Bytes;
  std::string out;
  if (to == TTextEncoding::Utf8) {
    if (TrySjisToUtf8(k.Bytes, out)) return out;
    ++lost;
    return std::string(kBadUtf8);
  }
  if (TryUtf8ToSjis(k.Bytes, out) && SjisToUtf8(out) == k.Bytes) return out;
  ++lost;
  return std::string(shown);  // its look-alike, or "?"
}

// How a file is written, without its text.
TTextFile FormatOf(const TTextFile& file) {
  TTextFile format;
  format.Encoding = file.Encoding;
  format.Breaks = file.Breaks;
  format.Bom = file.Bom;
  return format;
}

// The backup is Shift-JIS as it always was, or UTF-8 after a byte-order mark when the
// text held characters that Shift-JIS has no form for.
TTextFile DecodeBackup(std::string_view bytes) {
  std::string unused;
  if (!bytes.starts_with(kBom) && TrySjisToUtf8(bytes, unused))
    return DecodeAs(bytes, TTextEncoding::ShiftJis);
  return DecodeTextFile(bytes);
}

}  // namespace

TTextFile DecodeTextFile(std::string_view bytes) {
  // UTF-8 first: most Japanese UTF-8 text is also a valid run of Shift-JIS pairs, while
  // Shift-JIS text with kana or most kanji can never be valid UTF-8. Plain ASCII reads
  // the same either way and stays Shift-JIS; bytes that are neither are Shift-JIS with
  // the bad ones kept.
  const bool multiByteUtf8 = !IsAscii(bytes) && IsValidUtf8(bytes);
  return DecodeAs(bytes, multiByteUtf8 ? TTextEncoding::Utf8 : TTextEncoding::ShiftJis);
}

std::string EncodeTextFile(std::string_view sjisText, const TTextFile& format, size_t* lost) {
  const bool utf8 = format.Encoding == TTextEncoding::Utf8;
  size_t lostHere = 0;
  std::string out;
  out.reserve(sjisText.size() + sjisText.size() / 2 + kBom.size());
  if (utf8 && format.Bom) out += kBom;
  std::string run;  // characters up to the next kept one
  std::string converted;
  auto flush = [&] {
    if (run.empty()) return;
    if (!utf8) {
      out += run;
    } else if (TrySjisToUtf8(run, converted)) {
      out += converted;
    } else {
      for (size_t i = 0; i < run.size();) {
        const size_t n = SjisCharLen(run, i);
        if (TrySjisToUtf8(std::string_view(run).substr(i, n), converted)) {
          out += converted;
        } else {
          out += kBadUtf8;
          ++lostHere;
        }
        i += n;
      }
    }
    run.clear();
  };
  auto kept = format.Kept.begin();
  size_t index = 0;
  for (size_t i = 0; i < sjisText.size(); ++index) {
    const size_t n = CharLenAt(sjisText, i);
    const std::string_view c = sjisText.substr(i, n);
    i += n;
    while (kept != format.Kept.end() && kept->Index < index) ++kept;
    if (kept != format.Kept.end() && kept->Index == index) {
      flush();
      out += KeptBytes(*kept, c, format.Encoding, lostHere);
    } else if (IsBreak(c)) {
      run += format.Breaks == TLineBreaks::CrLf ? "\r\n"
             : format.Breaks == TLineBreaks::Lf ? "\n"
                                                : c;
    } else {
      run += c;
    }
  }
  flush();
  if (lost) *lost = lostHere;
  return out;
}

void FollowEdit(std::vector<TKeptChar>& kept, std::string_view before, std::string_view after,
                int32_t caret) {
  if (kept.empty() || before == after) return;
  const std::vector<std::string_view> a = Chars(before), b = Chars(after);
  const size_t n = a.size(), m = b.size(), shorter = std::min(n, m);
  size_t head = 0, tail = 0;  // characters unchanged at the start and the end
  while (head < shorter && SameChar(a[head], b[head])) ++head;
  while (tail < shorter && SameChar(a[n - 1 - tail], b[m - 1 - tail])) ++tail;
  if (head + tail >= shorter) {
    // One run went in or out and could lie anywhere along equal characters: an
    // insertion ends at the caret, a removal starts there.
    const int64_t grown = m > n ? static_cast<int64_t>(m - n) : 0;
    const int64_t at = std::clamp<int64_t>(
        int64_t{caret} - grown, static_cast<int64_t>(shorter - tail), static_cast<int64_t>(head));
    head = static_cast<size_t>(at);
    tail = shorter - head;
  }
  std::vector<TKeptChar> moved;
  for (TKeptChar& k : kept) {
    if (k.Index < head) {
      moved.push_back(std::move(k));
    } else if (k.Index >= n - tail && k.Index < n) {
      k.Index = k.Index - n + m;
      moved.push_back(std::move(k));
    }
  }
  kept = std::move(moved);
}

TCaretPlace CaretPlace(std::string_view text, int32_t caret) {
  TCaretPlace p;
  size_t i = 0;
  for (int32_t n = 0; n < caret && i < text.size(); ++n) {
    if (text[i] == '\r' || text[i] == '\n') {
      ++p.Line;
      p.Column = 0;
      i += text.compare(i, 2, "\r\n") == 0 ? 2 : 1;
    } else {
      ++p.Column;
      i += SjisCharLen(text, i);
    }
  }
  return p;
}

uint32_t PlatformColorToRgb(uint32_t color) {
  return (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF);
}

uint32_t RgbToPlatformColor(uint32_t rgb) {
  return PlatformColorToRgb(rgb & 0xFFFFFF);
}

// ---------------------------------------------------------------- the form

TTextEditor::TTextEditor(TTextEditorWindow window) : window_(std::move(window)) {
  FormCreate();
}

TTextEditor::~TTextEditor() {
  static_cast<void>(FormDestroy());
}

void TTextEditor::FormCreate() {
  CurrentFormat = TTextFile{};
  std::string bytes;
  // The record is read back from where it is written; the older place stays second.
  if (!ReadHead(kRecordFile, TTextEditorRecord::kSize, bytes) ||
      bytes.size() < TTextEditorRecord::kSize) {
    bytes.clear();
    if (FileExistsOnDisk(kLegacyMarker)) ReadHead(kLegacyRecord, TTextEditorRecord::kSize, bytes);
  }
  Record = TTextEditorRecord::Decode(bytes);
  if (!Record.FileName.empty()) {
    CurrentFile = fs::path(SjisToUtf8(Record.FileName));
    CurrentFileWhole = RecordNameWhole(Record.FileName);
  }
  FontColor = Record.FontColor;
  FontName = Record.FontName;
  BackColor = Record.BackColor;
  FontSize = Record.FontSize;
  FormResize();
  UpdateStatus();
}

void TTextEditor::FormShow() {
  std::string bytes;
  auto path = FindOnDisk(kBackupFile);
  if (path && ReadWholeFile(*path, bytes)) TakeText(DecodeBackup(bytes));
  DrawWallpaper();
}

void TTextEditor::FormActivate() {
  if (window_.ShowCursor) window_.ShowCursor();
}

bool TTextEditor::FormClose() {
  MemoEdited();
  TTextFile format;
  format.Kept = kept_;
  size_t lost = 0;
  std::string bytes = EncodeTextFile(Memo1, format, &lost);
  if (lost > 0) {
    format.Encoding = TTextEncoding::Utf8;
    format.Bom = true;
    size_t lostInUtf8 = 0;
    std::string utf8 = EncodeTextFile(Memo1, format, &lostInUtf8);
    if (lostInUtf8 < lost) {
      bytes = std::move(utf8);
      lost = lostInUtf8;
    }
  }
  textKept_ = WriteGameFile(kBackupFile, bytes) && lost == 0;
  return textKept_;
}

void TTextEditor::FormResize() {
  StatusWidths[1] = kCaretPanel;
  StatusWidths[0] = std::max(0, Width() - StatusWidths[1]);
}

bool TTextEditor::FormDestroy() {
  if (destroyed_) return recordWritten_;
  destroyed_ = true;
  FinishShow();
  // A text not written when the editor closed is lost with the program: its shutdown
  // names it to the player.
  if (!textKept_) GatherUnwrittenFile(kBackupFile);
  Record.FileName = std::string(CutText(PathText(CurrentFile), TTextEditorRecord::kTextMax));
  Record.FontName = std::string(CutText(FontName, TTextEditorRecord::kTextMax));
  Record.FontColor = FontColor;
  Record.BackColor = BackColor;
  Record.FontSize = FontSize;
  recordWritten_ = WriteGameFile(kRecordFile, Record.Encode());
  return recordWritten_;
}

void TTextEditor::MemoEdited() {
  if (Memo1 != keptText_) {
    FollowEdit(kept_, keptText_, Memo1, Memo1Caret);
    keptText_ = Memo1;
  }
  UpdateStatus();
}

void TTextEditor::TakeText(TTextFile file) {
  Memo1 = std::move(file.Text);
  Memo1Caret = 0;
  kept_ = std::move(file.Kept);
  keptText_ = Memo1;
}

void TTextEditor::UpdateStatus() {
  StatusBar1[0] = CurrentFile.empty() ? Sjis(u8"新規") : PathText(CurrentFile);
  const TCaretPlace p = CaretPlace(Memo1, Memo1Caret);
  StatusBar1[1] =
      std::to_string(p.Column) + Sjis(u8" 列 , ") + std::to_string(p.Line) + Sjis(u8" 行");
}

void TTextEditor::N1Click() {
  if (ShowYesNoDialog("", Sjis(u8"現在編集中の内容が消えますが宜しいですか？"), Sjis(u8"はい"),
                      Sjis(u8"いいえ")) != 1)
    return;
  TakeText(TTextFile{});
  CurrentFile.clear();
  CurrentFileWhole = true;
  CurrentFormat = TTextFile{};
  formatKnown_ = true;
}

void TTextEditor::Open1Click() {
  fs::path file = CurrentFile;
  if (!ChooseOpenFile(Sjis(u8"開く"), TextFilters(), file)) return;
  std::string bytes;
  if (!ReadWholeFile(file, bytes)) {
    ShowOpenFailure();
    return;
  }
  TTextFile read = DecodeTextFile(bytes);
  const bool replaced = read.Replaced;
  CurrentFormat = FormatOf(read);
  formatKnown_ = true;
  TakeText(std::move(read));
  CurrentFile = file;
  CurrentFileWhole = true;
  UpdateStatus();
  if (replaced) ShowOkDialog("", Sjis(u8"表示できない文字を「?」に置き換えました"), "OK");
}

void TTextEditor::Save1Click() {
  if (CurrentFile.empty() || !CurrentFileWhole) {
    SaveAs1Click();
    return;
  }
  if (SaveTo(CurrentFile) == TSaved::Failed) ShowOpenFailure();
  UpdateStatus();
}

void TTextEditor::SaveAs1Click() {
  fs::path file = CurrentFileWhole ? CurrentFile : fs::path();
  if (!ChooseSaveFile(Sjis(u8"保存"), TextFilters(), ".txt", file)) return;
  const TSaved saved = SaveTo(file);
  if (saved == TSaved::Declined) return;
  if (saved == TSaved::Failed) ShowOpenFailure();
  CurrentFile = file;
  CurrentFileWhole = true;
  UpdateStatus();
}

void TTextEditor::N2Click() {
  Close();
}

void TTextEditor::N3Click() {
  TFontChoice font;
  font.Name = FontName;
  font.Points = FontSize;
  font.Rgb = PlatformColorToRgb(FontColor);
  if (!ChooseFont(font)) return;
  FontName = font.Name;
  FontSize = font.Points;
  FontColor = RgbToPlatformColor(font.Rgb);
}

void TTextEditor::N4Click() {
  uint32_t rgb = PlatformColorToRgb(BackColor);
  if (!ChooseColor(rgb)) return;
  BackColor = RgbToPlatformColor(rgb);
}

TTextEditor::TSaved TTextEditor::SaveTo(const fs::path& file) {
  MemoEdited();
  std::error_code ec;
  // A link is written through, so the file it names keeps being the one edited.
  fs::path target = fs::is_symlink(file, ec) ? fs::canonical(file, ec) : file;
  if (ec) target = file;
  // A file of this session is written as it was read; one named by the record alone
  // keeps the encoding it has on disk, and a new one is Shift-JIS when that holds the
  // whole text.
  TTextFile format = CurrentFormat;
  std::string old;
  const bool onDisk = !formatKnown_ && ReadWholeFile(target, old);
  if (onDisk) {
    const TTextFile read = DecodeTextFile(old);
    format = FormatOf(read);
  }
  format.Kept = kept_;
  size_t lost = 0;
  std::string bytes = EncodeTextFile(Memo1, format, &lost);
  if (lost > 0 && !formatKnown_ && !onDisk) {
    TTextFile utf8 = format;
    utf8.Encoding = TTextEncoding::Utf8;
    size_t lostInUtf8 = 0;
    std::string other = EncodeTextFile(Memo1, utf8, &lostInUtf8);
    if (lostInUtf8 < lost) {
      format = std::move(utf8);
      bytes = std::move(other);
      lost = lostInUtf8;
    }
  }
  if (lost > 0 &&
      ShowYesNoDialog("",
                      Sjis(u8"保存先の文字コードで表せない文字は「?」になります。保存しますか？"),
                      Sjis(u8"はい"), Sjis(u8"いいえ")) != 1)
    return TSaved::Declined;
  if (!ReplaceFileAtomically(target, bytes)) return TSaved::Failed;
  format.Kept.clear();
  CurrentFormat = std::move(format);
  formatKnown_ = true;
  return TSaved::Saved;
}

void TTextEditor::ShowOpenFailure() {
  ShowOkDialog("", Sjis(u8"ファイルのオープンに失敗しました"), "OK");
}

// ---------------------------------------------------------------- shell

void TTextEditor::PrepareShow() {
  std::error_code ec;
  savedFolder_ = fs::current_path(ec);
  wallpaper_.reset();
  auto stream = OpenDataFile(kWallpaper);
  if (!stream) return;
  auto picture = std::make_unique<TARGB8888>();
  try {
    if (!picture->LoadFromStream(stream.get(), kWallpaper)) return;
  } catch (const EImageLoadError& e) {
    // A damaged wallpaper leaves the editor without one; the game goes on.
    WriteErrorLog(e.what());
    return;
  }
  if (picture->GetWidth() > 0 && picture->GetHeight() > 0) wallpaper_ = std::move(picture);
}

void TTextEditor::ShowModal() {
  FormShow();
  FormActivate();
  vek::ShowModal(*this);
  static_cast<void>(FormClose());  // the result stays in TextKept()
}

void TTextEditor::FinishShow() {
  wallpaper_.reset();
  if (savedFolder_.empty()) return;
  std::error_code ec;
  if (fs::current_path(ec) != savedFolder_) fs::current_path(savedFolder_, ec);
  savedFolder_.clear();
}

void TTextEditor::DrawWallpaper() {
  if (!wallpaper_ || !window_.Display) return;
  TDisplayDevice* display = window_.Display();
  if (!display) return;
  display->CopyPixels(0, 0, wallpaper_->Row(0), wallpaper_->GetWidth(), wallpaper_->GetHeight(),
                      wallpaper_->Stride());
  display->Present();
}

TFormUi::TEditorLook TTextEditor::Look() const {
  TFormUi::TEditorLook look;
  look.FontName = FontName;
  // Points at 96 dots an inch, held where a damaged record's size cannot overflow.
  look.FontPixels =
      static_cast<int32_t>(std::clamp<int64_t>((int64_t{FontSize} * 96 + 36) / 72, 0, 1000));
  look.TextRgb = PlatformColorToRgb(FontColor);
  look.BackRgb = PlatformColorToRgb(BackColor);
  return look;
}

}  // namespace vek
