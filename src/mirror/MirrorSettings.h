// The mirror's values kept between runs (Orvane.conf), as one typed value.
//
// Each value is read at its own moment, as before: the places and "Flip" at
// window creation, "Fps", "Connection" and "ModeId" in the start-up step, and
// "root_script", "DetectionMode" and "OSD" on every first frame. The controls'
// handlers set what the user (or the program on the user's behalf) changes.
// At exit a value is written when it changed since it was loaded, or when its
// key is missing from the store (so a first run writes every key and a removed
// key comes back). A key that still holds its loaded value is left alone, and
// a value the program has not read yet is written back as stored: a close in
// the first seconds can no longer replace the user's values with the empty
// widgets of a program that has not finished starting.
#pragma once
#include <QString>
#include <cstdint>
#include <optional>

#include "engine/Geometry.h"

class MirrorStore;

// The names of the values in the store.
namespace mirror_keys {
inline constexpr char kMain[] = "main";
inline constexpr char kEdit[] = "edit";
inline constexpr char kSource[] = "src";
inline constexpr char kDest[] = "dest";
inline constexpr char kFlip[] = "Flip";
inline constexpr char kFps[] = "Fps";
inline constexpr char kConnection[] = "Connection";
inline constexpr char kModeId[] = "ModeId";
inline constexpr char kScript[] = "root_script";
inline constexpr char kDetectionMode[] = "DetectionMode";
inline constexpr char kOsd[] = "OSD";
inline constexpr char kThreshold[] = "Threshold";
inline constexpr char kRecordOnMotion[] = "RecordOnMotion";
inline constexpr char kPreRollSeconds[] = "RecordOnMotion.PreRollSeconds";
inline constexpr char kPostRollSeconds[] = "RecordOnMotion.PostRollSeconds";
inline constexpr char kLongestTakeSeconds[] = "RecordOnMotion.LongestTakeSeconds";
}  // namespace mirror_keys

// One kept value: what the store held when it was read, and what this session
// made of it.
template <typename T>
class KeptValue {
 public:
  explicit KeptValue(T fallback = T{}) : value_(std::move(fallback)) {}

  // At a read moment: takes the stored value (or the caller's default), unless
  // this session has set a value of its own, which wins.
  const T& load(const T& stored) {
    loaded_ = stored;
    read_ = true;
    if (!set_) value_ = stored;
    return value_;
  }
  void set(const T& value) {
    value_ = value;
    set_ = true;
  }
  const T& value() const { return value_; }
  bool isRead() const { return read_; }
  bool isSet() const { return set_; }
  // Set in this session to something other than what was read.
  bool changed() const { return set_ && (!read_ || value_ != loaded_); }

 private:
  T value_;
  T loaded_{};
  bool read_ = false;
  bool set_ = false;
};

struct MirrorSettings {
  // Defaults where they do not depend on the windows; the places and the
  // watched rectangles take theirs from the windows as laid out.
  KeptValue<Rect> main;
  KeptValue<Rect> edit;
  KeptValue<Rect> source;
  KeptValue<Rect> dest;
  KeptValue<bool> flip{false};
  KeptValue<QString> fps{QStringLiteral("25")};
  KeptValue<QString> connection;
  KeptValue<int32_t> modeId{-1};
  KeptValue<QString> script;  // the default script, filled in by the constructor
  KeptValue<int32_t> detectionMode{0};
  KeptValue<bool> osd{false};
  // Record on Motion and its seconds (kept within bounds where they are used).
  KeptValue<bool> recordOnMotion{false};
  KeptValue<int32_t> preRollSeconds{3};
  KeptValue<int32_t> postRollSeconds{10};
  KeptValue<int32_t> longestTakeSeconds{300};
  // The frame-level threshold, written at every close while a grab thread runs.
  std::optional<double> threshold;

  MirrorSettings();

  // Window creation: main, edit, src, dest (each left, right, top, bottom), Flip.
  void loadPlacement(MirrorStore& store, const Rect& mainDefault, const Rect& editDefault,
                     const Rect& sourceDefault, const Rect& destDefault);
  // The start-up step: Fps, Connection (default: the device picker's text), ModeId.
  void loadStartUp(MirrorStore& store, const QString& connectionDefault);
  // Every first frame: root_script, DetectionMode, OSD.
  void loadArea(MirrorStore& store);
  // After the start-up step: Record on Motion and its seconds.
  void loadRecording(MirrorStore& store);

  // Exit: the changed and the missing values, in the store's order (Connection,
  // ModeId, Flip, Fps, the four rectangles, root_script, DetectionMode, OSD,
  // Record on Motion and its seconds, Threshold).
  void save(MirrorStore& store) const;
};
