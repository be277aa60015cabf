/*
 * Keeps the script objects alive, finds them by name and leads the frame's passes through them.
 * Names are compared in lower case: Find asks the cache first and falls back on IndexOf, which
 * scans the list and caches what it finds. The cache holds bare pointers, so whatever frees an
 * object must also drop its entry. Each removal raises removals_, and the passes compare that
 * counter after every call into an object, because such a call may change the list under them.
 */
#include "script/uVekObjectManager.h"

#include <utility>

#include "foundation/uMisc.h"
#include "script/VekObjectKinds.h"
#include "script/VekValueLib.h"
#include "sound/uSoundLib.h"

namespace vek {

// The hash is taken from name_, not from the moved-out parameter; this relies on name_ being
// declared before hash_.
TVekObjectDataCustom::TVekObjectDataCustom(std::string name, uint8_t kind, uint8_t group)
    : name_(std::move(name)),
      kind_(kind),
      group_(group),
      hash_(WeightedStringSum(SjisLowerCase(name_))) {}

void TVekObjectDataCustom::Reset() {
  OffsetX = 0;
  OffsetY = 0;
}
std::string TVekObjectDataCustom::GetStateText() {
  return {};
}
bool TVekObjectDataCustom::SaveToStream(TStream&) {
  return true;
}
bool TVekObjectDataCustom::LoadFromStream(TStream&) {
  return true;
}
void TVekObjectDataCustom::Update(int32_t, int32_t) {}
void TVekObjectDataCustom::Draw(int32_t, bool) {}
void TVekObjectDataCustom::MouseMove(int32_t, int32_t, int32_t) {}
bool TVekObjectDataCustom::Click(int32_t, int32_t, int32_t) {
  return false;
}
void TVekObjectDataCustom::Reload() {}
void TVekObjectDataCustom::Capture() {}

TVekObjectServices TVekObjectServices::Of(TARGB8888CellDraw* compositor, TVekLogData* backlog,
                                          TSound* sound) {
  TVekObjectServices s;
  s.Compositor = compositor;
  s.Backlog = backlog;
  s.Sound = sound;
  s.Tracks = sound ? &sound->Tracks() : nullptr;
  s.Effects = sound ? &sound->Effects() : nullptr;
  return s;
}

// Fields after the second are ignored: "btn,2,7" gives 2.
int32_t ObjectChannel(const TVekObjectDataCustom& object) {
  const std::string& name = object.Name();
  const size_t first = name.find(',');
  if (first == std::string::npos) return 0;
  const size_t second = name.find(',', first + 1);
  const size_t end = second == std::string::npos ? name.size() : second;
  return DecimalTextToInt(std::string_view(name).substr(first + 1, end - first - 1));
}

// ---- registry ----

namespace {

TVekObjectDataCustom* FromCache(TStringCache::TValue value) {
  return reinterpret_cast<TVekObjectDataCustom*>(value);
}
TStringCache::TValue ToCache(TVekObjectDataCustom* object) {
  return reinterpret_cast<TStringCache::TValue>(object);
}

}  // namespace

TVekObjectManager::TVekObjectManager(const TVekObjectServices& services) : services_(services) {}

TVekObjectManager::~TVekObjectManager() {
  Clear();
}

bool TVekObjectManager::Add(std::unique_ptr<TVekObjectDataCustom> object) {
  if (!object || IndexOf(object->Name()) >= 0) return false;
  objects_.push_back(std::move(object));
  return true;
}

int TVekObjectManager::IndexOf(std::string_view name) {
  if (name.empty()) return -1;
  const std::string lower = SjisLowerCase(name);
  const uint32_t hash = WeightedStringSum(lower);
  for (size_t i = 0; i < objects_.size(); ++i) {
    TVekObjectDataCustom& o = *objects_[i];
    if (o.NameHash() != hash || !SameText(o.Name(), lower)) continue;
    cache_.Add(lower, ToCache(&o));
    return static_cast<int>(i);
  }
  return -1;
}

TVekObjectDataCustom* TVekObjectManager::Find(std::string_view name) {
  if (name.empty()) return nullptr;
  // The cache answers 0 for an unknown name, which FromCache turns into null, so a miss goes on to
  // the scan.
  if (TVekObjectDataCustom* hit = FromCache(cache_.Find(SjisLowerCase(name), 0))) return hit;
  const int i = IndexOf(name);
  return i < 0 ? nullptr : objects_[static_cast<size_t>(i)].get();
}

bool TVekObjectManager::Delete(std::string_view name) {
  const int i = IndexOf(name);
  if (i < 0) return false;
  // Must follow IndexOf, which has just put this very name into the cache; an entry left behind
  // would make Find return a freed object.
  cache_.Remove(SjisLowerCase(name));
  // Out of the list before it is freed, so the list is whole while it goes.
  std::unique_ptr<TVekObjectDataCustom> gone = std::move(objects_[static_cast<size_t>(i)]);
  objects_.erase(objects_.begin() + i);
  ++removals_;
  gone.reset();
  return true;
}

// The list and the cache are emptied before the objects are destroyed, so a destructor that looks
// up a name finds nothing instead of a half-destroyed neighbour.
void TVekObjectManager::Clear() {
  std::vector<std::unique_ptr<TVekObjectDataCustom>> gone;
  gone.swap(objects_);
  cache_.Clear();
  ++removals_;
  gone.clear();
}

void TVekObjectManager::SetOffset(int32_t x, int32_t y) {
  offsetX_ = x;
  offsetY_ = y;
}

template <class F>
void TVekObjectManager::Walk(int32_t groups, F&& visit) {
  const uint32_t removals = removals_;
  const size_t count = objects_.size();  // objects added during the pass wait for the next
  for (size_t i = 0; i < count && i < objects_.size(); ++i) {
    TVekObjectDataCustom& o = *objects_[i];
    // With groups 6 (binary 110) the objects of groups 1 and 2 are visited. The test against 16
    // comes first, as shifting a 32-bit value by 32 or more is undefined.
    if (o.Group() >= 16 || ((static_cast<uint32_t>(groups) >> o.Group()) & 1) == 0) continue;
    visit(o);
    // Checked before the list is touched again: the visited object itself may be gone. Additions
    // do no harm, since a growing list moves the owning pointers and not the objects.
    if (removals_ != removals) return;
  }
}

void TVekObjectManager::Update(int32_t planeMask, int32_t elapsedMs, int32_t groups) {
  Walk(groups, [&](TVekObjectDataCustom& o) {
    o.OffsetX = offsetX_;
    o.OffsetY = offsetY_;
    o.Update(planeMask, elapsedMs);
  });
}

void TVekObjectManager::Draw(int32_t planeMask, bool fullFrame, int32_t groups) {
  Walk(groups, [&](TVekObjectDataCustom& o) { o.Draw(planeMask, fullFrame); });
}

void TVekObjectManager::MouseMove(int32_t planeMask, int32_t x, int32_t y, int32_t groups) {
  Walk(groups, [&](TVekObjectDataCustom& o) { o.MouseMove(planeMask, x, y); });
}

TVekObjectDataCustom* TVekObjectManager::Click(int32_t planeMask, int32_t x, int32_t y,
                                               int32_t groups) {
  const uint32_t removals = removals_;
  TVekObjectDataCustom* taker = nullptr;
  // A later taker replaces an earlier one, so where objects overlap the one created last, and thus
  // drawn last, wins.
  Walk(groups, [&](TVekObjectDataCustom& o) {
    if (o.Click(planeMask, x, y)) taker = &o;
  });
  // A pass cut short by a free may have lost its taker with it.
  return removals_ == removals ? taker : nullptr;
}

// Does not use Walk, because every object is reloaded whatever its group; the rule for removals is
// the same.
void TVekObjectManager::ReloadAll() {
  const uint32_t removals = removals_;
  for (size_t i = 0, n = objects_.size(); i < n && i < objects_.size(); ++i) {
    objects_[i]->Reload();
    if (removals_ != removals) return;
  }
}

bool TVekObjectManager::Swap(std::string_view name1, std::string_view name2) {
  TVekObjectDataCustom* a = Find(name1);
  TVekObjectDataCustom* b = Find(name2);
  if (!a || !b) return false;
  // Only contents change hands. Each object keeps its name and address, so cached pointers and
  // list positions stay valid.
  return SwapObjectContents(*a, *b, services_);
}

// The pointers are borrowed, in creation order, and hold only until one of the objects is freed.
std::vector<TVekObjectDataCustom*> TVekObjectManager::ObjectsOfKind(uint8_t kind) {
  std::vector<TVekObjectDataCustom*> out;
  for (const auto& o : objects_)
    if (o->Kind() == kind) out.push_back(o.get());
  return out;
}

}  // namespace vek
