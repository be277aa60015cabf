// The built-in text editor: a modal form with a memo, a status line, a file menu and a
// format menu. Its text survives between showings and runs in a backup file; its font,
// colours and last file name in a 276-byte settings record written at shutdown. While
// it is up, a wallpaper covers the main window.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Forms.h"
#include "shell/VekSystemLib.h"

namespace vek {

class TARGB8888;
class TDisplayDevice;

// The settings record. Colours are platform colours: 0x00BBGGRR, the high byte 0 or
// 2 (palette-relative). Texts are Shift-JIS, at most 128 bytes each.
struct TTextEditorRecord {
  static constexpr size_t kSize = 276;
  static constexpr size_t kTextMax = 128;

  std::string FileName;
  uint32_t BackColor = 0x02000000;
  std::string FontName;  // "ＭＳ ゴシック" unless set
  uint32_t FontColor = 0x02FFFFFF;
  int32_t FontSize = 12;  // points

  TTextEditorRecord();
  // The defaults for fewer than kSize bytes; only the first kSize are read. A length
  // byte above 128 reads as 128.
  static TTextEditorRecord Decode(std::string_view bytes);
  // kSize bytes; longer texts are cut to 128 bytes between characters.
  std::string Encode() const;
};

// A text file as the editor reads it: the text in Shift-JIS with its line breaks as
// they stand, and how to write it back as it was (the memo writes the breaks the
// player types as CR LF).
enum class TTextEncoding : uint8_t { ShiftJis, Utf8 };
enum class TLineBreaks : uint8_t {
  CrLf,         // every break CR LF, or none at all
  Lf,           // every break LF
  AsTheyStand,  // mixed, or CR alone: written as the text holds them
};
struct TTextFile {
  std::string Text;
  TTextEncoding Encoding = TTextEncoding::ShiftJis;
  TLineBreaks Breaks = TLineBreaks::CrLf;
  bool Bom = false;       // a UTF-8 file that started with a byte-order mark
  bool Replaced = false;  // some bytes or characters had no Shift-JIS form
};
// Strict Shift-JIS, else strict UTF-8, else Shift-JIS with replacement characters.
TTextFile DecodeTextFile(std::string_view bytes);
// The text in the file's encoding and line breaks. UTF-8 keeps characters that the
// Shift-JIS text can carry only.
std::string EncodeTextFile(std::string_view sjisText, const TTextFile& format);

// Caret column and line, both from 0, counted in Shift-JIS characters; a line break
// (CR LF, LF or CR) is one character, as the caret counts it.
struct TCaretPlace {
  int32_t Column = 0, Line = 0;
};
TCaretPlace CaretPlace(std::string_view sjisText, int32_t caret);

// What the editor reaches of the main window.
struct TTextEditorWindow {
  std::function<TDisplayDevice*()> Display;  // null or answering null: no display
  std::function<void()> ShowCursor;          // the default cursor, visible
};

class TTextEditor : public TForm, public IVekShellEditor {
 public:
  explicit TTextEditor(TTextEditorWindow window = {});
  ~TTextEditor() override;  // FormDestroy
  TTextEditor(const TTextEditor&) = delete;
  TTextEditor& operator=(const TTextEditor&) = delete;

  // The memo: Shift-JIS text, the caret in characters.
  std::string Memo1;
  int32_t Memo1Caret = 0;
  std::string FontName;
  int32_t FontSize = 12;                  // points
  uint32_t FontColor = 0, BackColor = 0;  // platform colours
  // Panel 0 the file, panel 1 the caret, kCaretPanel pixels wide.
  std::string StatusBar1[2];
  int32_t StatusWidths[2] = {0, kCaretPanel};

  // The settings record as read at creation; FormDestroy refreshes and writes it.
  TTextEditorRecord Record;
  // The current file, whole for the session; empty: none. A name that came back from
  // the record may have been cut to fit it: then it is not written to.
  std::filesystem::path CurrentFile;
  bool CurrentFileWhole = true;
  TTextFile CurrentFormat;  // how the current file was read, and is written

  void FormCreate();
  void FormShow();
  void FormActivate();
  void FormClose();
  void FormResize();
  void FormDestroy();
  void UpdateStatus();
  void N1Click();       // 新規
  void Open1Click();    // 開く
  void Save1Click();    // 上書き保存
  void SaveAs1Click();  // 名前を付けて保存
  void N2Click();       // メモ帳を終了
  void N3Click();       // フォント設定
  void N4Click();       // 背景色

  // IVekShellEditor
  void PrepareShow() override;
  void ShowModal() override;
  void FinishShow() override;
  void DrawWallpaper() override;
  const TARGB8888* Wallpaper() const { return wallpaper_.get(); }

  // TForm
  std::string Caption() const override { return "TextEditor"; }
  int32_t Width() const override { return kWidth; }
  int32_t Height() const override { return kHeight; }
  void Draw(TFormUi& ui) override;

  // The memo's look for the view: colours as 0xRRGGBB, points at 96 dpi.
  TFormUi::TEditorLook Look() const;

  static constexpr int32_t kWidth = 640, kHeight = 440;
  // Wide enough for "9999 列 , 99999 行" in the forms' 16-pixel font.
  static constexpr int32_t kCaretPanel = 160;

 private:
  bool SaveTo(const std::filesystem::path& file);
  void ShowOpenFailure();

  TTextEditorWindow window_;
  std::filesystem::path savedFolder_;
  std::unique_ptr<TARGB8888> wallpaper_;
  bool formatKnown_ = false;  // CurrentFormat was read or chosen this session
  bool textKept_ = true;      // the last backup of the text was written
  bool destroyed_ = false;
};

// Platform colour to 0xRRGGBB and back (the high byte of a platform colour is dropped).
uint32_t PlatformColorToRgb(uint32_t color);
uint32_t RgbToPlatformColor(uint32_t rgb);

}  // namespace vek
