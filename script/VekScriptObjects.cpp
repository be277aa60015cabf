// The interpreter's side of the object registry: objects are made by kind keyword and
// enter and leave it only through the variable store's object hooks.
#include "script/VekObjectKinds.h"
#include "script/VekScriptLib.h"

namespace vek {

std::unique_ptr<TVekObjectDataCustom> TVekScript::CreateObjectByKeyword(std::string_view keyword,
                                                                        std::string_view name) {
  return MakeObjectByKeyword(keyword, name, objects_->Services());
}

void TVekScript::ConnectObjectHooks() {
  // Object variables declared before there was a registry have no objects to free.
  calc_->GlobalTable().Clear();
  calc_->LocalTable().Clear();
  TValueObjectHooks& hooks = calc_->ObjectHooks();
  hooks.Create = [this](std::string_view type, std::string_view var, std::string_view element) {
    return OnCreateObject(type, var, element);
  };
  hooks.Free = [this](std::string_view type, std::string_view var, std::string_view element) {
    return OnFreeObject(type, var, element);
  };
  hooks.Save = [this](TStream& stream, std::string_view type, std::string_view var,
                      std::string_view element) {
    return OnSaveObject(stream, type, var, element);
  };
  hooks.Load = [this](TStream& stream, std::string_view type, std::string_view var,
                      std::string_view element) {
    return OnLoadObject(stream, type, var, element);
  };
}

bool TVekScript::OnCreateObject(std::string_view type, std::string_view, std::string_view element) {
  std::unique_ptr<TVekObjectDataCustom> object = CreateObjectByKeyword(type, element);
  return object && objects_->Add(std::move(object));
}

bool TVekScript::OnFreeObject(std::string_view, std::string_view, std::string_view element) {
  if (!objects_->Delete(element)) return false;
  // The statement being run may be walking the object just freed.
  NoteStateReplaced();
  return true;
}

bool TVekScript::OnSaveObject(TStream& stream, std::string_view type, std::string_view,
                              std::string_view element) {
  if (TVekObjectDataCustom* object = objects_->Find(element)) return object->SaveToStream(stream);
  // The load reads a state for every element of a known kind, so one is written even
  // when the object has gone: a fresh object's, which keeps the bytes after it in step.
  std::unique_ptr<TVekObjectDataCustom> fresh = CreateObjectByKeyword(type, element);
  return fresh && fresh->SaveToStream(stream);
}

bool TVekScript::OnLoadObject(TStream& stream, std::string_view type, std::string_view,
                              std::string_view element) {
  std::unique_ptr<TVekObjectDataCustom> object = CreateObjectByKeyword(type, element);
  if (!object || !object->LoadFromStream(stream)) return false;
  return objects_->Add(std::move(object));
}

int32_t TVekScript::GetObjectChannel(const TVekObjectDataCustom& object) const {
  return ObjectChannel(object);
}

}  // namespace vek
