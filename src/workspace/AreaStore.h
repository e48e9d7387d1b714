// AreaStore: the workspace's areas in a settings group of their own, every
// value the user can change on them, with their masks as PNG files in a
// folder beside it. Read with care: a value out of its range or a mask that
// cannot be read gives the default for it and a warning, never a failure.
#pragma once
#include <QString>
#include <QStringList>
#include <vector>

#include "model/AreaState.h"

class SettingsStore;

struct StoredAreas {
  std::vector<AreaState> areas;
  int current = -1;  // the area that was current, by position
  // Written by a newer version: not read, and not to be written over.
  bool refused = false;
};

namespace area_store {

// The version written; a group of a newer one is not read.
constexpr int kVersion = 1;

// Replaces the group's contents with these areas; the masks go to
// maskFolder as area-<n>-source.png / area-<n>-dest.png (atomically), and
// older mask files there that no area names are removed; with no folder
// they go into the group itself, as PNG in base64 (set-up files). Problems
// with mask files are added to *problems.
void write(SettingsStore& store, const StoredAreas& stored, const QString& maskFolder, QStringList* problems);

// The areas of the group (masks from maskFolder, or from the group itself
// when it is empty). A destination whose mask cannot be read gets
// defaultMask. What was out of range or unreadable is said in *warnings.
StoredAreas read(SettingsStore& store, const QString& maskFolder, const Image& defaultMask, QStringList* warnings);

// $XDG_DATA_HOME/Veltrani/Corvina/areas (or ~/.local/share/...).
QString defaultMaskFolder();

}  // namespace area_store
