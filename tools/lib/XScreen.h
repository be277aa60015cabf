// The program in a real window, for whole-program tests: a private virtual X server
// (Xvfb) for each test, the program started on it, and a client of that server that
// finds the program's window, reads what it shows and acts on it as a player would
// (pointer and keys through the XTEST extension, the close box as the window
// manager's message). Nothing here waits a fixed time: every wait polls a condition
// until a deadline.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vek::tools {

using namespace std::chrono_literals;

// Xvfb is on the PATH.
bool XvfbInstalled();

// Polls done every few milliseconds until it answers true (true) or timeout passes
// (false).
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Xvfb on a display number it picks itself (free of every other server), stopped when
// the object goes.
class TVirtualScreen {
 public:
  explicit TVirtualScreen(int32_t width = 1024, int32_t height = 768);
  ~TVirtualScreen();
  TVirtualScreen(const TVirtualScreen&) = delete;
  TVirtualScreen& operator=(const TVirtualScreen&) = delete;

  bool Started() const { return !display_.empty(); }
  const std::string& Display() const { return display_; }  // ":N"
  const std::string& Error() const { return error_; }

 private:
  int pid_ = -1;
  std::string display_, error_;
};

// A program run as a child process with extra environment ("NAME=value") and its
// error output in a file when one is named, ended by SIGTERM and then SIGKILL if it is
// still there when the object goes.
class TChildProcess {
 public:
  TChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                const std::string& errorFile = {});
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  int Pid() const { return pid_; }
  bool Running();
  // Waits for the end: true with its exit status (-1 after a signal).
  bool WaitExit(int& status, std::chrono::milliseconds timeout);

 private:
  int pid_ = -1;
  bool reaped_ = false;
  int status_ = -1;
};

// What a window showed: 0xFFRRGGBB rows.
struct TGrab {
  int32_t Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t At(int32_t x, int32_t y) const {
    return Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
  }
  bool WritePng(const std::string& path) const;
};

// A connection to an X server and the top-level window of one process on it.
class TXClient {
 public:
  explicit TXClient(const std::string& display);
  ~TXClient();
  TXClient(const TXClient&) = delete;
  TXClient& operator=(const TXClient&) = delete;

  bool Connected() const;
  // Waits until a mapped top-level window of the process is there; false after timeout.
  bool WaitForWindow(int pid, std::chrono::milliseconds timeout);
  // The window's title (UTF-8) and drawing-area size; empty and 0 without one.
  std::string Title();
  bool Size(int32_t& width, int32_t& height);
  // The window's pixels as the server holds them.
  bool Grab(TGrab& out);
  // The keyboard focus to the window, as a window manager gives it (a click or key
  // here gives it first).
  void Focus();
  // The pointer to a window pixel, and a button (1 left, 3 right) pressed and released
  // there.
  void MoveMouse(int32_t x, int32_t y);
  void Click(int32_t x, int32_t y, int32_t button = 1);
  // A key by its X name ("e", "F5", "Escape"), pressed and released.
  void Key(const std::string& keysymName);
  // What a window manager sends when the player clicks the close box.
  void CloseBox();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace vek::tools
