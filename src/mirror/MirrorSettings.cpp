/*
 * Reads and writes the mirror's kept values through a MirrorStore. Each load function reads its
 * group of keys at its own moment and hands each one to KeptValue::load, which keeps any value the
 * session has already set. save writes, through SaveRule, only the values that changed since
 * loading or whose key is missing, in a fixed key order. A rectangle is four integer keys, each
 * checked on its own, and the threshold is written whenever it holds a value.
 */
#include "mirror/MirrorSettings.h"

#include <QStringList>

#include "engine/ScriptText.h"
#include "mirror/MirrorStore.h"

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

// The edge keys are in the order left, right, top, bottom, the same order the edges array in
// rect() uses.
QStringList edgeNames(const char* prefix) {
  const QString p = key(prefix);
  return {p + QStringLiteral("_left"), p + QStringLiteral("_right"), p + QStringLiteral("_top"),
          p + QStringLiteral("_bottom")};
}

// Written when changed or missing; a rectangle edge by edge.
class SaveRule {
 public:
  explicit SaveRule(MirrorStore& store) : store_(store) {}
  // For example, a Flip that was loaded, left unchanged and whose key exists is skipped; the same
  // value is written if its key is absent.
  bool due(const QString& name, bool changed) { return changed || !store_.exists(name); }

  void text(const char* name, const KeptValue<QString>& v) {
    if (due(key(name), v.changed())) store_.writeString(key(name), v.value());
  }
  void integer(const char* name, const KeptValue<int32_t>& v) {
    if (due(key(name), v.changed())) store_.writeInteger(key(name), v.value());
  }
  void boolean(const char* name, const KeptValue<bool>& v) {
    if (due(key(name), v.changed())) store_.writeBool(key(name), v.value());
  }
  void rect(const char* prefix, const KeptValue<Rect>& v) {
    const QStringList names = edgeNames(prefix);
    const Rect& r = v.value();
    // When the rectangle is unchanged, only the edges whose keys are missing are written.
    const int32_t edges[] = {r.left, r.right, r.top, r.bottom};
    for (int i = 0; i < 4; ++i)
      if (due(names[i], v.changed())) store_.writeInteger(names[i], edges[i]);
  }

 private:
  MirrorStore& store_;
};

}  // namespace

// Because script starts as the default script, save still writes that text when root_script is
// missing, even if loadArea never ran.
MirrorSettings::MirrorSettings() : script(QString::fromStdString(script::defaultScript())) {}

void MirrorSettings::loadPlacement(MirrorStore& store, const Rect& mainDefault, const Rect& editDefault,
                                   const Rect& sourceDefault, const Rect& destDefault) {
  using namespace mirror_keys;
  main.load(readRect(store, key(kMain), mainDefault));
  edit.load(readRect(store, key(kEdit), editDefault));
  source.load(readRect(store, key(kSource), sourceDefault));
  dest.load(readRect(store, key(kDest), destDefault));
  flip.load(store.readBool(key(kFlip), false));
}

void MirrorSettings::loadStartUp(MirrorStore& store, const QString& connectionDefault) {
  using namespace mirror_keys;
  fps.load(store.readString(key(kFps), QStringLiteral("25")));
  connection.load(store.readString(key(kConnection), connectionDefault));
  modeId.load(store.readInteger(key(kModeId), -1));
}

void MirrorSettings::loadArea(MirrorStore& store) {
  using namespace mirror_keys;
  // When the store has no root_script key, loading gives the default script again.
  script.load(store.readString(key(kScript), QString::fromStdString(script::defaultScript())));
  // The defaults are the modes in force, as the menu shows them.
  detectionMode.load(store.readInteger(key(kDetectionMode), detectionMode.value()));
  osd.load(store.readBool(key(kOsd), osd.value()));
}

void MirrorSettings::loadRecording(MirrorStore& store) {
  using namespace mirror_keys;
  recordOnMotion.load(store.readBool(key(kRecordOnMotion), false));
  // These fallbacks match the member initialisers, so an absent key loads the same value the field
  // already held.
  preRollSeconds.load(store.readInteger(key(kPreRollSeconds), 3));
  postRollSeconds.load(store.readInteger(key(kPostRollSeconds), 10));
  longestTakeSeconds.load(store.readInteger(key(kLongestTakeSeconds), 300));
}

void MirrorSettings::save(MirrorStore& store) const {
  using namespace mirror_keys;
  SaveRule rule(store);
  rule.text(kConnection, connection);
  rule.integer(kModeId, modeId);
  rule.boolean(kFlip, flip);
  rule.text(kFps, fps);
  rule.rect(kMain, main);
  rule.rect(kEdit, edit);
  rule.rect(kSource, source);
  rule.rect(kDest, dest);
  rule.text(kScript, script);
  rule.integer(kDetectionMode, detectionMode);
  rule.boolean(kOsd, osd);
  rule.boolean(kRecordOnMotion, recordOnMotion);
  rule.integer(kPreRollSeconds, preRollSeconds);
  rule.integer(kPostRollSeconds, postRollSeconds);
  rule.integer(kLongestTakeSeconds, longestTakeSeconds);
  // The threshold bypasses SaveRule, so it is written with no check for change or a missing key.
  if (threshold) store.writeFloat(key(kThreshold), *threshold);
}
