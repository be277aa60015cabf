// The file, font and colour pickers: forms of this layer like any other, so a person,
// a test or a headless run answers them the same way.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <system_error>

#include "platform/Forms.h"
#include "platform/Sjis.h"

namespace vek {
namespace {

namespace fs = std::filesystem;

// Runs three modal forms that pick a file, a font or a colour, and hands the result back through a
// reference parameter. A Choose function builds the form from the caller's current value, shows it
// with ShowModal and then reads its Confirmed flag, so a cancelled picker leaves the caller's
// value alone. While it is open, a form edits its own copy: Draw binds the controls to its fields,
// and the handlers refill lists or close the form. The font picker opens the colour picker on top
// of itself. File paths are kept as fs::path, while shown and typed names are Shift-JIS and are
// converted at that border.
const std::string& OkCaption() {
  static const std::string s = "OK";
  return s;
}
const std::string& CancelCaption() {
  return Sjis(u8"キャンセル");
}

// Folds ASCII capitals without asking the locale, so the bytes of multi-byte characters pass
// through unchanged.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// "*" and "?" over bytes, ASCII letters in any case.
bool Glob(std::string_view pattern, std::string_view name) {
  // Greedy matching with one level of backtracking: star is the last "*" seen and back is where
  // its match ends in name. On a mismatch that "*" swallows one more byte and the rest of the
  // pattern starts again. With "*.txt" and "a.txt.txt" the first ".txt" fits but name goes on, so
  // back moves up until the second ".txt" ends both.
  size_t p = 0, n = 0, star = std::string_view::npos, back = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      back = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++back;
    } else {
      // With no "*" behind it there is nothing to stretch, so the first mismatch is final.
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Name is used up here, and stars left at the end can stand for nothing; other pattern bytes
  // left over mean no match.
  return p == pattern.size();
}

// A filter's patterns are separated by ";"; "*.*" takes every name, as it always has.
bool MatchesFilter(std::string_view patterns, std::string_view name) {
  while (true) {
    size_t semi = patterns.find(';');
    // Without a ";" semi is npos and substr takes the whole remainder. "*.txt;*.csv" is tried as
    // "*.txt", then as "*.csv".
    std::string_view one = patterns.substr(0, semi);
    if (one == "*.*" || one == "*" || Glob(one, name)) return true;
    if (semi == std::string_view::npos) return false;
    patterns.remove_prefix(semi + 1);
  }
}

// ---------------------------------------------------------------- files

class TFilePicker : public TForm {
 public:
  TFilePicker(std::string_view title, const std::vector<TFileFilter>& filters, bool save,
              std::string_view defaultExtension, const fs::path& start)
      : title_(title), filters_(filters), save_(save), defaultExtension_(defaultExtension) {
    // Enter indexes filters_ without a check, so the list must hold at least one filter before the
    // first Enter below.
    if (filters_.empty()) filters_.push_back({Sjis(u8"全てのファイル"), "*.*"});
    for (const auto& f : filters_) filterRows_.push_back(f.Caption + " (" + f.Pattern + ")");
    std::error_code ec;
    fs::path folder = start;
    // A start that is not a folder, whether or not it exists, is split: "/data/a.txt" opens /data
    // with a.txt already typed. A bare "a.txt" has an empty parent and falls through to the
    // current directory, as an empty start does.
    if (!start.empty() && !fs::is_directory(start, ec)) {
      FileName = Utf8ToSjis(start.filename().string());
      folder = start.parent_path();
    }
    if (folder.empty()) folder = fs::current_path(ec);
    Enter(fs::absolute(folder, ec));
  }

  std::string FileName;  // Shift-JIS, as typed or picked
  fs::path Chosen;
  // Set in Choose alone, so Cancel and the close box both leave it false and Chosen unused.
  bool Confirmed = false;

  std::string Caption() const override { return title_; }
  int32_t Width() const override { return 520; }
  int32_t Height() const override { return 400; }

  void Draw(TFormUi& ui) override {
    ui.Label(Utf8ToSjis(folder_.string()));
    // The handlers run after the frame, so Enter can replace rows_ without pulling the list from
    // under the view that is drawing it.
    ui.ListBox(
        "FileList", rows_, selected_, Width() - 16, Height() - 150, [this] { RowClick(); },
        [this] { RowDoubleClick(); }, [this] { selected_ = -1; });
    ui.Label(Sjis(u8"ファイル名:"));
    ui.PushWidth(0);
    ui.TextField("FileName", FileName, false, nullptr);
    // Changing the filter reads the same folder again, because the patterns are applied while
    // rows_ is being filled.
    ui.ComboBox("FilterBox", filterRows_, filter_, [this] { Enter(folder_); });
    ui.PopWidth();
    if (!message_.empty()) ui.ColorLabel(message_, 0xC00000);
    ui.Button(
        save_ ? Sjis(u8"保存") : Sjis(u8"開く"), [this] { OkClick(); }, true);
    ui.SameLine();
    ui.Button(CancelCaption(), [this] { Close(); });
  }

 private:
  struct TEntry {
    fs::path path;
    bool folder;
  };

  void Enter(const fs::path& folder) {
    // The argument may be a path inside entries_, or folder_ itself. It is read once, here, before
    // entries_ is cleared, and must not be used below this line.
    folder_ = folder.lexically_normal();
    entries_.clear();
    rows_.clear();
    selected_ = -1;
    message_.clear();
    std::vector<TEntry> folders, files;
    std::error_code ec;
    // The index may be -1 when nothing is chosen in the box; the first filter then applies.
    const std::string& pattern = filters_[static_cast<size_t>(std::max(filter_, 0))].Pattern;
    // Errors go to ec instead of being thrown. A folder that cannot be read ends the loop, and the
    // list shows what was gathered so far.
    for (fs::directory_iterator it(folder_, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      std::error_code typeError;
      // Folders skip the filter so that they can still be walked through. An entry whose type
      // cannot be read counts as a file.
      if (it->is_directory(typeError))
        folders.push_back({it->path(), true});
      else if (MatchesFilter(pattern, name))
        files.push_back({it->path(), false});
    }
    auto byName = [](const TEntry& a, const TEntry& b) {
      return a.path.filename() < b.path.filename();
    };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    // The root directory has a parent path too, namely itself, so it is compared with root_path to
    // keep ".." out of its list.
    if (folder_.has_parent_path() && folder_ != folder_.root_path()) {
      entries_.push_back({folder_.parent_path(), true});
      rows_.push_back("..");
    }
    for (auto& e : folders) {
      // The row text is made before the entry is moved away. rows_ and entries_ must grow
      // together, since selected_ indexes both.
      rows_.push_back(Utf8ToSjis(e.path.filename().string()) + "/");
      entries_.push_back(std::move(e));
    }
    for (auto& e : files) {
      rows_.push_back(Utf8ToSjis(e.path.filename().string()));
      entries_.push_back(std::move(e));
    }
  }

  const TEntry* Selected() const {
    // Guards both ends, as -1 means no selection. The pointer is valid only until the next Enter.
    if (selected_ < 0 || static_cast<size_t>(selected_) >= entries_.size()) return nullptr;
    return &entries_[static_cast<size_t>(selected_)];
  }

  void RowClick() {
    if (const TEntry* e = Selected(); e && !e->folder)
      FileName = Utf8ToSjis(e->path.filename().string());
  }

  void RowDoubleClick() {
    const TEntry* e = Selected();
    if (!e) return;
    if (e->folder)
      Enter(e->path);
    else
      Choose(e->path);
  }

  void OkClick() {
    std::error_code ec;
    if (FileName.empty()) {
      // With no name typed, OK opens the selected folder, and without one it does nothing.
      if (const TEntry* e = Selected(); e && e->folder) Enter(e->path);
      return;
    }
    fs::path typed = fs::path(SjisToUtf8(FileName));
    // A relative name is taken from the folder on show, not from the process's current directory.
    fs::path path = typed.is_absolute() ? typed : folder_ / typed;
    // This comes before the extension is added: typing "src" when src is a folder opens it, even
    // when saving, instead of choosing "src.txt". The name is cleared so that the next OK does not
    // look for it inside that folder.
    if (fs::is_directory(path, ec)) {
      FileName.clear();
      Enter(path);
      return;
    }
    // The default extension may come with or without its dot: "notes" becomes "notes.txt" for both
    // "txt" and ".txt". A name that has an extension keeps it.
    if (save_ && !path.has_extension() && !defaultExtension_.empty()) {
      std::string ext = SjisToUtf8(defaultExtension_);
      path += ext.front() == '.' ? ext : "." + ext;
    }
    // Only opening needs an existing file. The form stays open, and the message stays until Enter
    // next clears it.
    if (!save_ && !fs::is_regular_file(path, ec)) {
      message_ = Sjis(u8"ファイルが見つかりません。");
      return;
    }
    Choose(path);
  }

  void Choose(const fs::path& path) {
    Chosen = path.lexically_normal();
    Confirmed = true;
    Close();
  }

  std::string title_;
  std::vector<TFileFilter> filters_;
  std::vector<std::string> filterRows_;
  bool save_;
  std::string defaultExtension_;
  fs::path folder_;
  // Parallel to rows_, including the ".." row when there is one, so a row number is also an entry
  // number.
  std::vector<TEntry> entries_;
  std::vector<std::string> rows_;
  int32_t selected_ = -1;
  int32_t filter_ = 0;
  std::string message_;
};

bool RunFilePicker(std::string_view title, const std::vector<TFileFilter>& filters, bool save,
                   std::string_view defaultExtension, fs::path& file) {
  TFilePicker picker(title, filters, save, defaultExtension, file);
  ShowModal(picker);
  // file is both the starting point and the result, and is written only after a confirmed choice.
  if (!picker.Confirmed) return false;
  file = picker.Chosen;
  return true;
}

// ---------------------------------------------------------------- fonts

// Installed families, those with Japanese glyphs first, each group by name. A family
// goes by its Japanese name when it has one, as the system's own font lists show it.
std::vector<std::string> FontFamilies() {
  std::vector<std::string> japanese, others;
  if (!FcInit()) return {};
  FcPattern* pattern = FcPatternCreate();
  // Only these three properties are fetched for each font. The empty pattern above puts no
  // condition on the fonts, so all of them are listed.
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_LANG, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  // Fontconfig lists styles such as bold and italic as separate fonts. The set keeps one row per
  // family, and the first font met decides its group.
  std::set<std::string> seen;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcPattern* font = set->fonts[i];
    FcChar8* family = nullptr;
    std::string name;
    // A font may carry its family name in several languages. The first name is the fallback, and
    // the Japanese one replaces it and ends the search.
    for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &family) == FcResultMatch; ++n) {
      FcChar8* lang = nullptr;
      bool ja = FcPatternGetString(font, FC_FAMILYLANG, n, &lang) == FcResultMatch &&
                std::strcmp(reinterpret_cast<const char*>(lang), "ja") == 0;
      if (n == 0 || ja) name = reinterpret_cast<const char*>(family);
      if (ja) break;
    }
    if (name.empty() || name[0] == '@') continue;
    std::string sjis;
    // A name that cannot be written in Shift-JIS is left out, since the form layer could neither
    // show it nor hand it back.
    if (!TryUtf8ToSjis(name, sjis) || !seen.insert(sjis).second) continue;
    FcLangSet* langs = nullptr;
    bool hasJa = FcPatternGetLangSet(font, FC_LANG, 0, &langs) == FcResultMatch &&
                 FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
    (hasJa ? japanese : others).push_back(sjis);
  }
  // The family strings belong to the patterns in this set, so it is released only after the loop
  // has copied them.
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  std::sort(japanese.begin(), japanese.end());
  std::sort(others.begin(), others.end());
  japanese.insert(japanese.end(), others.begin(), others.end());
  return japanese;
}

class TFontPicker : public TForm {
 public:
  explicit TFontPicker(const TFontChoice& start) : Font(start), families_(FontFamilies()) {
    auto it = std::find(families_.begin(), families_.end(), Font.Name);
    // A family that is not installed leaves no row selected, but Font.Name keeps it until a row is
    // clicked.
    family_ = it == families_.end() ? -1 : static_cast<int32_t>(it - families_.begin());
    static const int32_t kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
    std::set<int32_t> sizes(std::begin(kSizes), std::end(kSizes));
    // An unlisted current size gets its own row. The set keeps order and drops duplicates: 13
    // lands between 12 and 14 as row 5. A size outside 1 to 512 gets no row, and size_ stays -1.
    if (Font.Points > 0 && Font.Points <= 512) sizes.insert(Font.Points);
    for (int32_t s : sizes) {
      if (s == Font.Points) size_ = static_cast<int32_t>(sizeRows_.size());
      sizes_.push_back(s);
      sizeRows_.push_back(std::to_string(s));
    }
  }

  // The working copy that the controls change directly; ChooseFont copies it out only when
  // Confirmed is set.
  TFontChoice Font;
  bool Confirmed = false;

  std::string Caption() const override { return Sjis(u8"フォント"); }
  int32_t Width() const override { return 460; }
  int32_t Height() const override { return 400; }

  void Draw(TFormUi& ui) override {
    ui.Label(Sjis(u8"フォント名:"));
    ui.ListBox(
        "FontList", families_, family_, Width() - 16, 200,
        [this] { Font.Name = families_[static_cast<size_t>(family_)]; }, [this] { OkClick(); },
        nullptr);
    ui.Label(Sjis(u8"サイズ:"));
    ui.PushWidth(120);
    ui.ComboBox("SizeBox", sizeRows_, size_,
                [this] { Font.Points = sizes_[static_cast<size_t>(size_)]; });
    ui.PopWidth();
    ui.CheckBox("BoldBox", Sjis(u8"太字"), Font.Bold, nullptr);
    ui.SameLine();
    ui.CheckBox("ItalicBox", Sjis(u8"斜体"), Font.Italic, nullptr);
    // Filled again in each frame because the colour button can change Font.Rgb between frames.
    swatch_.assign(static_cast<size_t>(kSwatchW) * kSwatchH, 0xFF000000u | Font.Rgb);
    ui.Image("Swatch", swatch_.data(), kSwatchW, kSwatchH, kSwatchW, Font.Rgb, kSwatchW, kSwatchH);
    ui.SameLine();
    // The result can be ignored, as ChooseColor leaves Font.Rgb alone unless its own OK was
    // pressed.
    ui.Button(Sjis(u8"色の設定"), [this] { ChooseColor(Font.Rgb); });
    ui.Bevel();
    ui.Button(
        OkCaption(), [this] { OkClick(); }, true);
    ui.SameLine();
    ui.Button(CancelCaption(), [this] { Close(); });
  }

 private:
  void OkClick() {
    Confirmed = true;
    Close();
  }

  static constexpr int32_t kSwatchW = 60, kSwatchH = 20;

  std::vector<std::string> families_;
  int32_t family_ = -1;
  std::vector<uint32_t> swatch_;
  std::vector<int32_t> sizes_;
  std::vector<std::string> sizeRows_;
  int32_t size_ = -1;
};

// ---------------------------------------------------------------- colours

class TColorPicker : public TForm {
 public:
  explicit TColorPicker(uint32_t rgb)
      : red_(static_cast<int32_t>((rgb >> 16) & 0xFF)),
        green_(static_cast<int32_t>((rgb >> 8) & 0xFF)),
        blue_(static_cast<int32_t>(rgb & 0xFF)) {
    // swatch_ must be filled before the first Draw, which passes its data on without painting it.
    Paint();
  }

  bool Confirmed = false;
  // Joins the three parts without masking, which relies on the bars' range of 0 to 255. Parts 51,
  // 102 and 153 give 0x336699.
  uint32_t Rgb() const {
    return (static_cast<uint32_t>(red_) << 16) | (static_cast<uint32_t>(green_) << 8) |
           static_cast<uint32_t>(blue_);
  }

  std::string Caption() const override { return Sjis(u8"色の設定"); }
  int32_t Width() const override { return 360; }
  int32_t Height() const override { return 230; }

  void Draw(TFormUi& ui) override {
    auto paint = [this] { Paint(); };
    ui.Image("Swatch", swatch_.data(), kSwatchW, kSwatchH, kSwatchW, Rgb(), kSwatchW, kSwatchH);
    ui.PushWidth(Width() - 80);
    ui.Label(Sjis(u8"赤"));
    ui.SameLine();
    ui.TrackBar("Red", red_, 0, 255, paint);
    ui.Label(Sjis(u8"緑"));
    ui.SameLine();
    ui.TrackBar("Green", green_, 0, 255, paint);
    ui.Label(Sjis(u8"青"));
    ui.SameLine();
    ui.TrackBar("Blue", blue_, 0, 255, paint);
    ui.PopWidth();
    char hex[16];
    std::snprintf(hex, sizeof hex, "#%06X", static_cast<unsigned>(Rgb()));
    ui.Label(hex);
    ui.Bevel();
    ui.Button(
        OkCaption(),
        [this] {
          Confirmed = true;
          Close();
        },
        true);
    ui.SameLine();
    ui.Button(CancelCaption(), [this] { Close(); });
  }

 private:
  static constexpr int32_t kSwatchW = 120, kSwatchH = 40;

  // Called at the start and whenever a bar moves, not in each frame. Other code that changes a
  // part must call it too.
  void Paint() { swatch_.assign(static_cast<size_t>(kSwatchW) * kSwatchH, 0xFF000000u | Rgb()); }

  int32_t red_, green_, blue_;
  std::vector<uint32_t> swatch_;
};

}  // namespace

bool ChooseOpenFile(std::string_view sjisTitle, const std::vector<TFileFilter>& filters,
                    std::filesystem::path& file) {
  return RunFilePicker(sjisTitle, filters, false, {}, file);
}

bool ChooseSaveFile(std::string_view sjisTitle, const std::vector<TFileFilter>& filters,
                    std::string_view defaultExtension, std::filesystem::path& file) {
  return RunFilePicker(sjisTitle, filters, true, defaultExtension, file);
}

bool ChooseFont(TFontChoice& font) {
  TFontPicker picker(font);
  ShowModal(picker);
  if (!picker.Confirmed) return false;
  font = picker.Font;
  return true;
}

bool ChooseColor(uint32_t& rgb) {
  // Bits above the 24-bit colour are dropped on the way in, so a confirmed result has them at
  // zero, while a cancelled one leaves the caller's value whole.
  TColorPicker picker(rgb & 0xFFFFFF);
  ShowModal(picker);
  if (!picker.Confirmed) return false;
  rgb = picker.Rgb();
  return true;
}

}  // namespace vek
