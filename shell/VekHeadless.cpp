/*
 * Runs the game without a person: events come from a text, time from a manual clock, and the
 * outcome is an end code. ParseHeadlessInput turns the text into events sorted by frame;
 * RunHeadless posts those due, pumps the queue, runs one frame, then dumps pictures and checks for
 * an end. Form lines take another way: THeadlessForms keeps its own copy and hands them out when a
 * form or message box asks. Both sides go by the same frame number, which RunHeadless passes on
 * with SetFrame before the frame runs.
 */
#include "shell/VekHeadless.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <thread>

#include "foundation/ErrorLogLib.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Gamepad.h"
#include "platform/SingleInstance.h"
#include "platform/Sjis.h"
#include "platform/SoundDevice.h"
#include "platform/Window.h"
#include "shell/VekSystemLib.h"
#include "shell/uInputDevice.h"

namespace vek {
namespace {

// The words are views into line, not copies, so they live no longer than its text; ParseLine also
// relies on this to find a word's offset. Counting '\r' as a blank lets files with CRLF line ends
// pass.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// Takes decimal or 0x numbers with an optional sign: "-0x10" gives -16. Sign and prefix are
// stripped by hand because from_chars accepts neither '+' nor "0x". Trailing characters or a value
// too large for T refuse the word, and out then keeps its old value.
template <class T>
bool Number(std::string_view w, T& out) {
  int base = 10;
  bool negative = false;
  if (!w.empty() && (w[0] == '+' || w[0] == '-')) {
    negative = w[0] == '-';
    w.remove_prefix(1);
  }
  if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
    base = 16;
    w.remove_prefix(2);
  }
  if (w.empty()) return false;
  T v{};
  auto r = std::from_chars(w.data(), w.data() + w.size(), v, base);
  if (r.ec != std::errc() || r.ptr != w.data() + w.size()) return false;
  out = negative ? static_cast<T>(-v) : v;
  return true;
}

bool ButtonOf(std::string_view w, int32_t& button) {
  static constexpr std::string_view kNames[3] = {"left", "right", "middle"};
  for (int32_t i = 0; i < 3; ++i)
    if (w == kNames[i]) {
      button = i;
      return true;
    }
  return false;
}

// On false, e may be partly filled and must be dropped. The word count is tested before the words
// are indexed, and surplus words refuse the line, except after "form", where the rest belongs to
// the action.
bool ParseLine(std::string_view raw, const std::vector<std::string_view>& w, THeadlessEvent& e) {
  if (w.size() < 2 || !Number(w[0], e.Frame) || e.Frame < 0) return false;
  std::string_view k = w[1];
  size_t n = w.size();
  if (k == "form") {
    e.What = THeadlessEvent::Form;
    if (n < 3) return false;
    // The action is cut from the raw line rather than rebuilt from the words, which keeps the
    // blanks inside a caption. In "120 form click OK" the offset is 9 and the action text "click
    // OK".
    size_t at = static_cast<size_t>(w[2].data() - raw.data());
    return ParseFormAction(raw.substr(at), e.Action);
  }
  // Form lines may name frame 0, for forms shown before the run's first frame; the other events
  // are posted by RunHeadless, whose count starts at 1.
  if (e.Frame < 1) return false;
  if (k == "click") {
    e.What = THeadlessEvent::Click;
    if (n != 4 && n != 5) return false;
    // Without a fifth word the event keeps its default button.
    if (n == 5 && !ButtonOf(w[4], e.Button)) return false;
    return Number(w[2], e.X) && Number(w[3], e.Y);
  }
  if (k == "down" || k == "up") {
    e.What = k == "down" ? THeadlessEvent::Down : THeadlessEvent::Up;
    return n == 5 && ButtonOf(w[2], e.Button) && Number(w[3], e.X) && Number(w[4], e.Y);
  }
  if (k == "move") {
    e.What = THeadlessEvent::Move;
    return n == 4 && Number(w[2], e.X) && Number(w[3], e.Y);
  }
  if (k == "wheel") {
    e.What = THeadlessEvent::Wheel;
    return n == 3 && Number(w[2], e.Value) && e.Value != 0 && e.Value >= -1000 && e.Value <= 1000;
  }
  if (k == "keydown" || k == "keyup") {
    e.What = k == "keydown" ? THeadlessEvent::KeyDown : THeadlessEvent::KeyUp;
    return n == 3 && Number(w[2], e.Value) && e.Value >= 0 && e.Value <= 255;
  }
  if (k == "close") {
    e.What = THeadlessEvent::Close;
    return n == 2;
  }
  if (k == "paddown" || k == "padup") {
    e.What = k == "paddown" ? THeadlessEvent::PadDown : THeadlessEvent::PadUp;
    return n == 3 && Number(w[2], e.Value) && e.Value >= 1 && e.Value <= 16;
  }
  return false;
}

void Post(const THeadlessEvent& e, TVirtualGamepad* pad) {
  switch (e.What) {
    case THeadlessEvent::Click:  // the release comes a frame later
      PostMouseMove(e.X, e.Y);
      PostMouseButton(e.Button, true, e.X, e.Y);
      break;
    case THeadlessEvent::Down:
    case THeadlessEvent::Up:
      PostMouseMove(e.X, e.Y);
      PostMouseButton(e.Button, e.What == THeadlessEvent::Down, e.X, e.Y);
      break;
    case THeadlessEvent::Move:
      PostMouseMove(e.X, e.Y);
      break;
    case THeadlessEvent::Wheel:
      // A value of -2 is injected as -240; ParseLine has limited it to -1000 to 1000, so the
      // product fits easily.
      InjectMouseWheel(e.Value * 120);
      break;
    case THeadlessEvent::KeyDown:
    case THeadlessEvent::KeyUp:
      InjectKey(e.Value, e.What == THeadlessEvent::KeyDown);
      break;
    case THeadlessEvent::Close:
      PostCloseRequest();
      break;
    case THeadlessEvent::Form:  // answered by the form it reaches
      break;
    case THeadlessEvent::PadDown:
    case THeadlessEvent::PadUp:
      // Input lines count pad buttons from 1 to 16, the device from 0 to 15. Without a pad the
      // event is dropped.
      if (pad) pad->SetButton(e.Value - 1, e.What == THeadlessEvent::PadDown);
      break;
  }
}

// The clock of the run, put back however the run ends.
class TClockScope {
 public:
  explicit TClockScope(TClock* c) { SetClock(c); }
  ~TClockScope() { SetClock(nullptr); }
};

}  // namespace

// Appends to events without clearing them. At the first bad line it stops, with the earlier events
// already added and not yet sorted, so the list is usable only after true.
bool ParseHeadlessInput(std::string_view text, std::vector<THeadlessEvent>& events,
                        std::string& error) {
  int line = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    // Blank and comment lines are counted too, so the number in the error matches what a text
    // editor shows.
    ++line;
    pos = end + 1;
    auto w = Words(raw);
    if (w.empty() || w[0][0] == '#') continue;
    THeadlessEvent e;
    if (!ParseLine(raw, w, e)) {
      error = "input line " + std::to_string(line) + ": " + std::string(raw);
      return false;
    }
    events.push_back(e);
  }
  // RunHeadless and THeadlessForms walk the events with a cursor that only moves forward, hence
  // the sort. It must be stable: a "down" and an "up" written for the same frame have to stay in
  // that order.
  std::stable_sort(
      events.begin(), events.end(),
      [](const THeadlessEvent& a, const THeadlessEvent& b) { return a.Frame < b.Frame; });
  return true;
}

bool ParseHeadlessOptions(const std::vector<std::string>& args, THeadlessOptions& o,
                          std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument whatever it looks like and steps i past it, so it is not read again
    // as an option. The reference a still names the option itself, which is what the error shows.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    bool ok = true;
    std::string v;
    if (a == "--headless") {
      o.Enabled = true;
    } else if (a == "--help" || a == "-h") {
      o.Help = true;
    } else if (a == "--game") {
      ok = value(o.GameFolder);
    } else if (a == "--input") {
      ok = value(o.InputFile);
    } else if (a == "--dump-dir") {
      ok = value(o.DumpFolder);
    } else if (a == "--audio-wav") {
      ok = value(o.AudioFile);
    } else if (a == "--frames") {
      ok = value(v) && Number(std::string_view(v), o.FrameLimit) && o.FrameLimit >= 0;
    } else if (a == "--dump-frames") {
      ok = value(v);
      std::string_view rest = v;
      // "3,7" is read as 3, then 7. A comma at the very end is accepted, but an empty place as in
      // "3,,7" fails in Number.
      while (ok && !rest.empty()) {
        size_t comma = rest.find(',');
        int64_t f = 0;
        ok = Number(rest.substr(0, comma), f) && f >= 1;
        if (ok) o.DumpFrames.insert(f);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      }
    } else {
      ok = false;
    }
    if (!ok) {
      error = "bad option: " + a;
      return false;
    }
  }
  return true;
}

const char* ProgramUsage() {
  return "usage: vekandora [--game DIR]\n"
         "       vekandora --headless [--game DIR] [--frames N] [--input FILE]\n"
         "                 [--dump-frames A,B,...] [--dump-dir DIR] [--audio-wav FILE]\n"
         "  --game DIR          the game folder, the one holding GameData/ (default: the\n"
         "                      program's own folder)\n"
         "  --headless          no window and no sound card; a virtual clock, every frame\n"
         "                      exactly one frame interval later\n"
         "  --frames N          end after N frames (0 or left out: no limit)\n"
         "  --input FILE        scripted input, one event a line keyed by frame number:\n"
         "                      \"30 click 400 300\", \"60 keydown 27\", \"90 close\",\n"
         "                      \"120 form click OK\" (a form's button)...\n"
         "  --dump-frames LIST  write these frames (1 is the first) as frame_NNNNNN.png\n"
         "  --dump-dir DIR      where the frames go (created when missing; default: the\n"
         "                      current folder)\n"
         "  --audio-wav FILE    the mixed sound of the run as a 44100 Hz stereo WAV file\n"
         "  --help              this text\n"
         "Relative paths are taken from the current folder.\n"
         "Exit status of a headless run: 0 the game ended, 1 the run could not start,\n"
         "2 the frame limit was reached, 3 the input file closed the window, 4 SIGINT or\n"
         "SIGTERM, 5 a script error (its error list is written to the error output),\n"
         "6 a frame could not be written.\n";
}

void ResolveHeadlessPaths(THeadlessOptions& o, const std::filesystem::path& startFolder) {
  for (std::string* path : {&o.InputFile, &o.DumpFolder, &o.AudioFile}) {
    if (path->empty()) continue;
    // An absolute path replaces startFolder in the join and so stays as given. The normalising
    // works on the text alone; the path need not exist.
    std::filesystem::path full = (startFolder / *path).lexically_normal();
    // "out/" ends in an empty file name, so its parent is the folder without the slash;
    // RunHeadless adds its own slash before the picture's name. A bare root has no relative part
    // and is left alone.
    if (!full.has_filename() && full.has_relative_path()) full = full.parent_path();  // "dir/"
    *path = full.string();
  }
}

// Keeps the order it is given, so the events must already be sorted by frame.
THeadlessForms::THeadlessForms(const std::vector<THeadlessEvent>& events) {
  for (const auto& e : events)
    if (e.What == THeadlessEvent::Form) lines_.push_back(e);
}

void THeadlessForms::Show(TForm& form) {
  bool unattended = false;
  RunFormByActions(
      form,
      [this, &form, &unattended](TFormAction& action) {
        // Lines that are due go out in order, one for each request. At frame 120, lines for 100
        // and 120 can be used, while one for 130 waits for a later form.
        if (next_ < lines_.size() && lines_[next_].Frame <= frame_) {
          action = lines_[next_++].Action;
          return true;
        }
        // The form's own fallback is offered once per showing; after that the answer is false, so
        // a form which stays open cannot ask for ever.
        if (unattended) return false;
        unattended = true;
        action = form.UnattendedAction();
        if (action.Kind == TFormAction::CloseBox) return false;
        std::fprintf(stderr, "vekandora: form %s: no line answers it\n",
                     SjisToUtf8(form.Caption()).c_str());
        return true;
      },
      [](std::string_view line) {
        std::fprintf(stderr, "vekandora: %.*s\n", static_cast<int>(line.size()), line.data());
      });
}

// Returns the index of the button to press. A due click line is used up only if its text equals
// one of the buttons; otherwise it stays for a later form or box, and button 0 is pressed. With
// the buttons "Yes" and "No", a due "click No" gives 1.
size_t THeadlessForms::Answer(const TUnattendedBox& box) {
  size_t pressed = 0;
  if (next_ < lines_.size() && lines_[next_].Frame <= frame_ &&
      lines_[next_].Action.Kind == TFormAction::Click) {
    const auto& buttons = box.Buttons;
    const auto it = std::find(buttons.begin(), buttons.end(), lines_[next_].Action.Control);
    if (it != buttons.end()) {
      pressed = static_cast<size_t>(it - buttons.begin());
      ++next_;
    }
  }
  std::string text;
  for (const std::string& line : box.Lines) text += (text.empty() ? "" : " ") + line;
  text = SjisToUtf8(text);
  static const char* const kQuestionWords[] = {"yes", "no"};
  static const char* const kExitWords[] = {"quit", "return to title", "cancel"};
  switch (box.Kind) {
    case TUnattendedBox::Message:
      std::fprintf(stderr, "vekandora: message %s\n", text.c_str());
      break;
    case TUnattendedBox::Question:
      // The index is limited to the word table because a box may bring more buttons than there are
      // words; only the log is affected, not the result.
      std::fprintf(stderr, "vekandora: question %s answered %s\n", text.c_str(),
                   kQuestionWords[std::min<size_t>(pressed, 1)]);
      break;
    case TUnattendedBox::Exit:
      std::fprintf(stderr, "vekandora: question %s answered %s\n", text.c_str(),
                   kExitWords[std::min<size_t>(pressed, 2)]);
      break;
  }
  return pressed;
}

THeadlessEnd RunHeadless(TVekSystem& system, TDisplayDevice* display,
                         const std::vector<THeadlessEvent>& events, const THeadlessOptions& options,
                         THeadlessForms* forms, THeadlessPad pad) {
  // Starting from the system's last frame time makes the first frame exactly one interval long,
  // not a jump from zero.
  TManualClock clock(static_cast<uint32_t>(system.LastFrameTime));
  // Declared after clock and so destroyed before it: the global clock is reset while the object it
  // points to still exists.
  TClockScope scope(&clock);
  // Null for any other kind of sound device, which is then not advanced here.
  auto* sound = dynamic_cast<TNullSoundDevice*>(system.SoundDevice());
  size_t next = 0;
  // Input is read once a frame, so a press and its release in one frame would never
  // be seen: a click releases its button in the next frame.
  std::vector<THeadlessEvent> releases;
  for (int64_t frame = 1;; ++frame) {
    // Each frame is exactly one interval later; skipping still moves by 1 ms.
    const auto interval = static_cast<uint32_t>(std::max(TVekSystem::FrameInterval(), 1));
    clock.Advance(interval);
    // Last frame's releases go out before this frame's events, so clicks on frames 30 and 31 with
    // one button arrive as down, up, down and not as two presses in a row.
    for (const THeadlessEvent& r : releases) PostMouseButton(r.Button, false, r.X, r.Y);
    releases.clear();
    while (next < events.size() && events[next].Frame < frame) ++next;
    while (next < events.size() && events[next].Frame == frame) {
      const THeadlessEvent& e = events[next++];
      Post(e, pad.Device);
      if (e.What == THeadlessEvent::Click) releases.push_back(e);
    }
    // Must come before RunFrame, as a form shown during the frame compares its lines with this
    // number.
    if (forms) forms->SetFrame(frame);
    // What the pad sends this frame is in the queue before the pump takes it.
    if (pad.Device) pad.Device->Update();
    if (pad.Reader) pad.Reader->Pass(clock.Milliseconds());
    PumpEvents();
    // Tested before the frame is run, so "90 close" ends the run with frame 89 as the last one
    // drawn.
    if (TakeCloseRequest()) return kHeadlessClosed;
    if (TerminationRequested()) return kHeadlessSignalled;
    uint8_t mode = system.RunFrame(clock.Milliseconds());
    // A movie decodes on a thread of its own in real time: while one plays, frames
    // take at least their interval, or its pictures and sound would fall behind.
    if (system.Script() && system.Script()->MoviePlaying())
      std::this_thread::sleep_for(std::chrono::milliseconds(interval));
    // Sound moves by the same interval as the clock, which keeps the two in step however fast the
    // loop really runs.
    if (sound) sound->AdvanceMilliseconds(interval);
    if (options.AfterFrame) options.AfterFrame(frame);
    // Dumping comes before the tests for an end, so the picture of a frame that fails or reaches
    // the limit is still written.
    if (display && options.DumpFrames.count(frame)) {
      int32_t w = 0, h = 0;
      const auto& pixels = display->PresentedFrame(w, h);
      char name[32];
      // Frame 42 gives "/frame_000042.png". Even a 19-digit number needs only 31 bytes with the
      // terminator, so the buffer is large enough.
      std::snprintf(name, sizeof name, "/frame_%06lld.png", static_cast<long long>(frame));
      if (!WriteFramePng((options.DumpFolder + name).c_str(), pixels, w, h)) {
        std::fprintf(stderr, "vekandora: frame %lld could not be written to %s%s\n",
                     static_cast<long long>(frame), options.DumpFolder.c_str(), name);
        return kHeadlessDumpFailed;
      }
    }
    // The error list screen would wait for a person; a check wants the errors now.
    if (ErrorFlag() != 0 || system.Mode == kModeErrorList) {
      std::fprintf(stderr, "vekandora: script error (frame %lld):\n",
                   static_cast<long long>(frame));
      const TStringList& list = ErrorList();
      for (int32_t i = 0; i < list.Count(); ++i)
        std::fprintf(stderr, "%s\n", SjisToUtf8(list[i]).c_str());
      return kHeadlessScriptError;
    }
    if (mode == 2) return kHeadlessScriptEnd;
    if (options.FrameLimit > 0 && frame >= options.FrameLimit) return kHeadlessFrameLimit;
  }
}

}  // namespace vek
