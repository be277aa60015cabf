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
                 kFontSizeAt = 272;
constexpr const char* kBackupFile = "GameData\\System\\editor_backup.txt";
constexpr const char* kRecordFile = "GameData\\System\\editor_data.dat";
constexpr const char* kWallpaper = "system\\editor\\wallpaper.bmp";
// The older place of the record, read only while this marker file exists.
constexpr const char* kLegacyMarker = "SaveData\\System\\Editor\\editor_data.dat";
constexpr const char* kLegacyRecord = "System\\TextEditor\\editor_data.dat";

void PutText(std::string& out, size_t at, std::string_view text) {
  const std::string_view cut = CutText(text, TTextEditorRecord::kTextMax);
  out[at] = static_cast<char>(cut.size());
  std::copy(cut.begin(), cut.end(), out.begin() + static_cast<ptrdiff_t>(at + 1));
}

std::string GetText(std::string_view bytes, size_t at) {
  const size_t n = std::min<size_t>(static_cast<uint8_t>(bytes[at]), TTextEditorRecord::kTextMax);
  // With the byte after the text in view, a lead byte whose trail lies past the text's
  // end is left out too.
  return std::string(CutText(bytes.substr(at + 1, n + 1), n));
}

void PutU32(std::string& out, size_t at, uint32_t v) {
  le::PutI32(reinterpret_cast<uint8_t*>(out.data() + at), static_cast<int32_t>(v));
}

int32_t GetI32(std::string_view bytes, size_t at) {
  return le::GetI32(reinterpret_cast<const uint8_t*>(bytes.data() + at));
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
  r.BackColor = static_cast<uint32_t>(GetI32(bytes, kBackColorAt));
  r.FontName = GetText(bytes, kFontNameAt);
  r.FontColor = static_cast<uint32_t>(GetI32(bytes, kFontColorAt));
  r.FontSize = GetI32(bytes, kFontSizeAt);
  return r;
}

std::string TTextEditorRecord::Encode() const {
  std::string out(kSize, '\0');
  PutText(out, kFileNameAt, FileName);
  PutU32(out, kBackColorAt, BackColor);
  PutText(out, kFontNameAt, FontName);
  PutU32(out, kFontColorAt, FontColor);
  PutU32(out, kFontSizeAt, static_cast<uint32_t>(FontSize));
  return out;
}

// ---------------------------------------------------------------- text files

TTextFile DecodeTextFile(std::string_view bytes) {
  TTextFile f;
  std::string utf8;
  std::string text;
  // UTF-8 first: most Japanese UTF-8 text is also a valid run of Shift-JIS pairs, while
  // Shift-JIS text with kana or most kanji can never be valid UTF-8. Plain ASCII reads
  // the same either way and stays Shift-JIS.
  const bool multiByteUtf8 =
      IsValidUtf8(bytes) && std::any_of(bytes.begin(), bytes.end(),
                                        [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
  if (!multiByteUtf8 && TrySjisToUtf8(bytes, utf8)) {
    text = std::string(bytes);
  } else if (multiByteUtf8) {
    f.Encoding = TTextEncoding::Utf8;
    std::string_view body = bytes;
    if (body.starts_with("\xEF\xBB\xBF")) {
      f.Bom = true;
      body.remove_prefix(3);
    }
    // A character that comes back different would not survive a save either.
    f.Replaced = !TryUtf8ToSjis(body, text) || SjisToUtf8(text) != body;
  } else {
    text = Utf8ToSjis(SjisToUtf8(bytes));
    f.Replaced = true;
  }
  size_t crlf = 0, lf = 0, cr = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++crlf;
      ++i;
    } else if (text[i] == '\n') {
      ++lf;
    } else if (text[i] == '\r') {
      ++cr;
    }
  }
  if (lf == 0 && cr == 0)
    f.Breaks = TLineBreaks::CrLf;
  else if (crlf == 0 && cr == 0)
    f.Breaks = TLineBreaks::Lf;
  else
    f.Breaks = TLineBreaks::AsTheyStand;
  f.Text = std::move(text);
  return f;
}

std::string EncodeTextFile(std::string_view sjisText, const TTextFile& format) {
  std::string text;
  text.reserve(sjisText.size() + sjisText.size() / 16);
  for (size_t i = 0; i < sjisText.size(); ++i) {
    const char c = sjisText[i];
    const bool crlf = c == '\r' && i + 1 < sjisText.size() && sjisText[i + 1] == '\n';
    if (format.Breaks == TLineBreaks::Lf && crlf) continue;  // its LF follows
    if (format.Breaks == TLineBreaks::CrLf && c == '\n' && (i == 0 || sjisText[i - 1] != '\r'))
      text += '\r';
    text += c;
  }
  if (format.Encoding == TTextEncoding::ShiftJis) return text;
  return (format.Bom ? std::string("\xEF\xBB\xBF") : std::string()) + SjisToUtf8(text);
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
  FormDestroy();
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
  if (path && ReadWholeFile(*path, bytes)) {
    // The backup is ours and always Shift-JIS.
    std::string unused;
    Memo1 = TrySjisToUtf8(bytes, unused) ? bytes : DecodeTextFile(bytes).Text;
    Memo1Caret = 0;
  }
  DrawWallpaper();
}

void TTextEditor::FormActivate() {
  if (window_.ShowCursor) window_.ShowCursor();
}

void TTextEditor::FormClose() {
  textKept_ = WriteGameFile(kBackupFile, EncodeTextFile(Memo1, TTextFile{}));
}

void TTextEditor::FormResize() {
  StatusWidths[1] = kCaretPanel;
  StatusWidths[0] = std::max(0, Width() - StatusWidths[1]);
}

void TTextEditor::FormDestroy() {
  if (destroyed_) return;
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
  WriteGameFile(kRecordFile, Record.Encode());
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
  Memo1.clear();
  Memo1Caret = 0;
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
  CurrentFormat = DecodeTextFile(bytes);
  Memo1 = CurrentFormat.Text;
  CurrentFormat.Text.clear();
  formatKnown_ = true;
  Memo1Caret = 0;
  CurrentFile = file;
  CurrentFileWhole = true;
  UpdateStatus();
  if (CurrentFormat.Replaced)
    ShowOkDialog("", Sjis(u8"表示できない文字を「?」に置き換えました"), "OK");
}

void TTextEditor::Save1Click() {
  if (CurrentFile.empty() || !CurrentFileWhole) {
    SaveAs1Click();
    return;
  }
  if (!SaveTo(CurrentFile)) ShowOpenFailure();
  UpdateStatus();
}

void TTextEditor::SaveAs1Click() {
  fs::path file = CurrentFileWhole ? CurrentFile : fs::path();
  if (!ChooseSaveFile(Sjis(u8"保存"), TextFilters(), ".txt", file)) return;
  if (!SaveTo(file)) ShowOpenFailure();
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

bool TTextEditor::SaveTo(const fs::path& file) {
  std::error_code ec;
  // A link is written through, so the file it names keeps being the one edited.
  fs::path target = fs::is_symlink(file, ec) ? fs::canonical(file, ec) : file;
  if (ec) target = file;
  // A file of this session is written as it was read; one named by the record alone
  // keeps the encoding it has on disk.
  TTextFile format = CurrentFormat;
  std::string old;
  if (!formatKnown_ && ReadWholeFile(target, old)) {
    format = DecodeTextFile(old);
    format.Text.clear();
  }
  if (!ReplaceFileAtomically(target, EncodeTextFile(Memo1, format))) return false;
  CurrentFormat = format;
  formatKnown_ = true;
  return true;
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
    picture->LoadFromStream(stream.get(), kWallpaper);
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
  FormClose();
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
