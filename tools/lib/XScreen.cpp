/*
 * Runs programs on a private X server and acts as the user in front of it. Spawn and Stop begin
 * and end the child processes: TVirtualScreen uses them for the server, whose display number comes
 * back over a pipe, and TChildProcess for the program under test. TXClient connects to that
 * display and needs WaitForWindow first, since that call gives it the process id by which windows
 * are found. Its later calls go through TImpl::Current, which checks the remembered window anew
 * and may replace it.
 */
#include "tools/lib/XScreen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/Display.h"

extern char** environ;

namespace vek::tools {
namespace {

using TClockNow = std::chrono::steady_clock;

// How long a button or key stays down: longer than a frame of a slow program, so that
// the game sees it down in one frame and up in a later one, as a hand's press is.
constexpr auto kHold = 300ms;

// A program of the PATH run with the environment and extra variables; -1 when it
// could not start (a child that cannot run its program ends with status 127).
int Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
          const std::string& errorFile = {}) {
  // Both lists are finished before the fork: in a child forked from a threaded process, allocating
  // memory could hang on a lock that another thread held.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // An inherited HOME=/a gives way to an extra HOME=/b, so the child doesn't see the name twice.
    for (const std::string& x : extraEnv) replaced |= x.substr(0, x.find('=')) == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  // These pointers borrow from argv and env, so neither may change before the exec.
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The child ends with the test, however the test ends.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // A parent that died before the prctl call sends no signal any more; a changed parent id reveals
  // that case.
  if (::getppid() != parent) ::_exit(127);
  if (!errorFile.empty()) {
    const int fd = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) ::dup2(fd, 2);
  }
  ::execvpe(args[0], args.data(), envp.data());
  ::_exit(127);
}

// Ends a child: SIGTERM, then SIGKILL when it is still there after a while.
void Stop(int pid) {
  // To kill, 0 means the whole process group and -1 every process it may signal, so a failed start
  // must not get that far.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  const auto deadline = TClockNow::now() + 20s;
  while (TClockNow::now() < deadline) {
    // WNOHANG lets the loop keep its deadline; a matching pid means the child has ended and is
    // reaped.
    if (::waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(20ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
}

}  // namespace

bool XvfbInstalled() {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    // With no colon left the count is npos, which takes all the rest: "/usr/bin:/bin" yields
    // "/usr/bin", then "/bin".
    const std::string dir = rest.substr(0, colon);
    if (!dir.empty() && ::access((dir + "/Xvfb").c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    rest = rest.substr(colon + 1);
  }
  return false;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = TClockNow::now() + timeout;
  for (;;) {
    // Asked before the clock is read, so the condition runs at least once even with a zero
    // timeout, and one that came true during the last sleep still counts.
    if (done()) return true;
    if (TClockNow::now() >= deadline) return false;
    std::this_thread::sleep_for(25ms);
  }
}

// ---------------------------------------------------------------- TVirtualScreen

TVirtualScreen::TVirtualScreen(int32_t width, int32_t height) {
  // The server inherits the write end and knows it by number, so only the read end is closed on
  // exec. Our copy of the write end is closed after the start; otherwise a server that died would
  // never show as end of file.
  int fds[2];
  if (::pipe(fds) != 0) {
    error_ = "no pipe";
    return;
  }
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  // The server writes the display number it took on the pipe once it listens.
  pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"},
               {});
  ::close(fds[1]);
  if (pid_ < 0) {
    ::close(fds[0]);
    error_ = "Xvfb did not start";
    return;
  }
  std::string number;
  const auto deadline = TClockNow::now() + 60s;
  while (TClockNow::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    // The 200 ms limit brings the loop back to its deadline while the server is silent.
    if (::poll(&p, 1, 200) <= 0) continue;
    char c;
    if (::read(fds[0], &c, 1) != 1) break;  // the server ended
    if (c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (number.empty()) {
    error_ = "Xvfb gave no display number";
    Stop(pid_);
    // Keeps the destructor from signalling a pid that has been reaped and may belong to another
    // process by then.
    pid_ = -1;
    return;
  }
  // The bytes "99" and a newline become ":99"; a display_ left empty is what makes Started false.
  display_ = ":" + number;
}

TVirtualScreen::~TVirtualScreen() {
  Stop(pid_);
}

// ---------------------------------------------------------------- TChildProcess

TChildProcess::TChildProcess(const std::vector<std::string>& argv,
                             const std::vector<std::string>& env, const std::string& errorFile)
    : pid_(Spawn(argv, env, errorFile)) {}

TChildProcess::~TChildProcess() {
  // Once reaped, the pid is free for reuse, so it must not be signalled.
  if (!reaped_) Stop(pid_);
}

bool TChildProcess::Running() {
  if (pid_ <= 0 || reaped_) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
  // The system hands out an exit status once only, so it is kept here and later calls answer
  // without asking again.
  reaped_ = true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return false;
}

bool TChildProcess::WaitExit(int& status, std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return false;
  // Running does the reaping, so this also works for a child that ended earlier; on false, status
  // is left untouched.
  if (!WaitFor([this] { return !Running(); }, timeout)) return false;
  status = status_;
  return true;
}

// ---------------------------------------------------------------- TGrab

bool TGrab::WritePng(const std::string& path) const {
  return WriteFramePng(path.c_str(), Pixels, Width, Height);
}

// ---------------------------------------------------------------- TXClient

struct TXClient::TImpl {
  Display* display = nullptr;
  Window window = 0;
  int pid = 0;

  // The process's window as it is now: SDL may replace its first window with another
  // (for a GL renderer), so a window that has gone is looked for again.
  Window Current() {
    XWindowAttributes a;
    // A window that exists but is not viewable counts as gone. The search result is stored even
    // when 0, so the next call searches again.
    if (!window || !XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable)
      window = FindWindow(pid);
    return window;
  }

  // The keyboard focus to the window, unless it has it: a window manager gives it so.
  void Focus() {
    if (!Current()) return;
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(display, &focused, &revert);
    // Leaves the stacking order and focus alone when nothing needs to change.
    if (focused == window) return;
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
  }

  Atom AtomOf(const char* name) const { return XInternAtom(display, name, False); }

  // A window property of 32-bit items (X hands them out as longs).
  bool CardinalProperty(Window w, Atom property, unsigned long& value) const {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, w, property, 0, 1, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success)
      return false;
    // A property that is absent also returns Success, but with format 0, so the format and count
    // decide.
    const bool ok = data && format == 32 && count == 1;
    if (ok) value = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return ok;
  }

  // Looks at direct children of the root only, and takes the first viewable one whose _NET_WM_PID
  // matches.
  Window FindWindow(int pid) const {
    Window root = DefaultRootWindow(display), parent, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
    const Atom wmPid = AtomOf("_NET_WM_PID");
    for (unsigned int i = 0; i < count && !found; ++i) {
      XWindowAttributes a;
      unsigned long owner = 0;
      if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
          CardinalProperty(children[i], wmPid, owner) && owner == static_cast<unsigned long>(pid))
        found = children[i];
    }
    if (children) XFree(children);
    return found;
  }

  // XTEST moves the pointer in root coordinates: for a window at 100,50 the point 10,20 becomes
  // 110,70. Callers run Current first so that window is up to date.
  void RootPoint(int32_t x, int32_t y, int& rx, int& ry) const {
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rx, &ry, &child);
  }
};

namespace {

// A window can go between a question and the next (the program replaces and closes its
// windows as it likes): such a request fails, and the call answers as for no window,
// instead of Xlib's default of ending the test.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

TXClient::TXClient(const std::string& display) : impl_(std::make_unique<TImpl>()) {
  // The handler belongs to the whole process, not to this connection.
  XSetErrorHandler(IgnoreXError);
  impl_->display = XOpenDisplay(display.c_str());
  int event, error, major, minor;
  // A server without XTEST cannot take fake input, so it is treated as no connection and Connected
  // answers false.
  if (impl_->display &&
      !XTestQueryExtension(impl_->display, &event, &error, &major, &minor)) {
    XCloseDisplay(impl_->display);
    impl_->display = nullptr;
  }
}

TXClient::~TXClient() {
  if (impl_->display) XCloseDisplay(impl_->display);
}

bool TXClient::Connected() const {
  return impl_->display != nullptr;
}

bool TXClient::WaitForWindow(int pid, std::chrono::milliseconds timeout) {
  if (!impl_->display) return false;
  // The pid stays for later searches, and clearing the window forces a fresh one now.
  impl_->pid = pid;
  impl_->window = 0;
  return WaitFor([&] { return impl_->Current() != 0; }, timeout);
}

std::string TXClient::Title() {
  if (!impl_->display || !impl_->Current()) return {};
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  // The length counts 32-bit units, so up to 4096 bytes of title are read.
  if (XGetWindowProperty(impl_->display, impl_->window, impl_->AtomOf("_NET_WM_NAME"), 0, 1024,
                         False, impl_->AtomOf("UTF8_STRING"), &type, &format, &count, &after,
                         &data) == Success &&
      data && format == 8)
    title.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return title;
}

bool TXClient::Size(int32_t& width, int32_t& height) {
  width = height = 0;
  if (!impl_->display || !impl_->Current()) return false;
  XWindowAttributes a;
  if (!XGetWindowAttributes(impl_->display, impl_->window, &a)) return false;
  width = a.width;
  height = a.height;
  return true;
}

bool TXClient::Grab(TGrab& out) {
  int32_t w, h;
  // Size also refreshes the remembered window, which the image request then uses.
  if (!Size(w, h) || w <= 0 || h <= 0) return false;
  XImage* image = XGetImage(impl_->display, impl_->window, 0, 0, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), AllPlanes, ZPixmap);
  // The server refuses when the window has gone or lies partly off the screen.
  if (!image) return false;
  out.Width = w;
  out.Height = h;
  out.Pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const auto channel = [p](unsigned long mask) {
        // A zero mask would keep the shift loop below running forever.
        if (!mask) return 0u;
        unsigned long v = p & mask;
        while (!(mask & 1)) mask >>= 1, v >>= 1;
        // Scales any channel width to 0..255: with mask 0xF800 and bits 0x8000, v is 16 and mask
        // 31, giving 131.
        return static_cast<uint32_t>(v * 255 / mask);
      };
      out.Pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          0xFF000000u | channel(image->red_mask) << 16 | channel(image->green_mask) << 8 |
          channel(image->blue_mask);
    }
  XDestroyImage(image);
  return true;
}

void TXClient::Focus() {
  if (impl_->display) impl_->Focus();
}

void TXClient::MoveMouse(int32_t x, int32_t y) {
  if (!impl_->display || !impl_->Current()) return;
  int rx, ry;
  impl_->RootPoint(x, y, rx, ry);
  // Screen -1 means the one the pointer is on.
  XTestFakeMotionEvent(impl_->display, -1, rx, ry, CurrentTime);
  XSync(impl_->display, False);
}

void TXClient::Click(int32_t x, int32_t y, int32_t button) {
  if (!impl_->display || !impl_->Current()) return;
  impl_->Focus();
  // A button event carries no position and lands where the pointer is, so the move comes first.
  MoveMouse(x, y);
  XTestFakeButtonEvent(impl_->display, static_cast<unsigned>(button), True, CurrentTime);
  // Sends the press out before the sleep; left in Xlib's buffer, it would reach the server
  // together with the release.
  XSync(impl_->display, False);
  std::this_thread::sleep_for(kHold);
  XTestFakeButtonEvent(impl_->display, static_cast<unsigned>(button), False, CurrentTime);
  XSync(impl_->display, False);
}

void TXClient::Key(const std::string& keysymName) {
  if (!impl_->display) return;
  impl_->Focus();
  const KeyCode code = XKeysymToKeycode(impl_->display, XStringToKeysym(keysymName.c_str()));
  // An unknown name, or a key the layout lacks, gives code 0 and nothing is pressed. Modifiers are
  // not added, so a capital letter presses the bare key.
  if (!code) return;
  XTestFakeKeyEvent(impl_->display, code, True, CurrentTime);
  XSync(impl_->display, False);
  std::this_thread::sleep_for(kHold);
  XTestFakeKeyEvent(impl_->display, code, False, CurrentTime);
  XSync(impl_->display, False);
}

void TXClient::CloseBox() {
  if (!impl_->display || !impl_->Current()) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = impl_->window;
  e.xclient.message_type = impl_->AtomOf("WM_PROTOCOLS");
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(impl_->AtomOf("WM_DELETE_WINDOW"));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window. It is a request
  // only: the program decides whether to close.
  XSendEvent(impl_->display, impl_->window, False, NoEventMask, &e);
  XSync(impl_->display, False);
}

}  // namespace vek::tools
