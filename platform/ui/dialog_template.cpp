#include "platform/ui/dialog_template.h"

#include <algorithm>

namespace platform::ui {

DialogUnits DialogUnits::ForFont(int points) {
  if (points <= 0) points = 8;
  // Character cell height of the font at 96 dots per inch, plus the leading
  // the system adds; the average width is a little under half of it.
  const int height = (points * 96 + 71) / 72 + 2;
  return {std::max(1, (height * 6 + 6) / 13), height};
}

void ResourceSet::AddDialog(DialogTemplate t) {
  const int id = t.id;
  dialogs_[id] = std::move(t);
}

void ResourceSet::AddBitmap(int id, Image image) { bitmaps_[id] = std::make_shared<const Image>(std::move(image)); }

void ResourceSet::AddIcon(int id, Image image) { icons_[id] = std::make_shared<const Image>(std::move(image)); }

const DialogTemplate* ResourceSet::FindDialog(int id) const {
  auto it = dialogs_.find(id);
  return it == dialogs_.end() ? nullptr : &it->second;
}

std::vector<int> ResourceSet::DialogIds() const {
  std::vector<int> ids;
  ids.reserve(dialogs_.size());
  for (const auto& [id, t] : dialogs_) ids.push_back(id);
  return ids;
}

std::shared_ptr<const Image> ResourceSet::FindBitmap(int id) const {
  auto it = bitmaps_.find(id);
  return it == bitmaps_.end() ? nullptr : it->second;
}

std::shared_ptr<const Image> ResourceSet::FindIcon(int id) const {
  auto it = icons_.find(id);
  return it == icons_.end() ? nullptr : it->second;
}

ResourceSet& ProgramResources() {
  static ResourceSet* resources = new ResourceSet;
  return *resources;
}

}  // namespace platform::ui
