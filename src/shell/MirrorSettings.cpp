/*
 * Holds the mirror's kept values and moves them between those values and a TMirrorStore. The three
 * loaders each read one group by its mirror_keys name, with a fallback default. Save writes every
 * group back through SaveRule, which skips a value that is unchanged and already stored, so a run
 * that changed nothing writes only the names the store lacks.
 */
#include "shell/MirrorSettings.h"

#include <QStringList>

#include "engine/ScriptText.h"
#include "shell/MirrorStore.h"

namespace {

QString Key(const char* name) { return QString::fromLatin1(name); }

QStringList EdgeNames(const char* prefix) {
  const QString p = Key(prefix);
  return {p + QStringLiteral("_left"), p + QStringLiteral("_right"), p + QStringLiteral("_top"),
          p + QStringLiteral("_bottom")};
}

// Written when changed or missing; a rectangle edge by edge.
class SaveRule {
 public:
  explicit SaveRule(TMirrorStore& store) : store_(store) {}
  // An unchanged value whose name the store lacks is still written, so a first run stores every
  // default.
  bool Due(const QString& name, bool changed) { return changed || !store_.Exists(name); }

  void Text(const char* name, const KeptValue<QString>& v) {
    if (Due(Key(name), v.Changed())) store_.WriteString(Key(name), v.Value());
  }
  void Integer(const char* name, const KeptValue<int32_t>& v) {
    if (Due(Key(name), v.Changed())) store_.WriteInteger(Key(name), v.Value());
  }
  void Boolean(const char* name, const KeptValue<bool>& v) {
    if (Due(Key(name), v.Changed())) store_.WriteBool(Key(name), v.Value());
  }
  // Each edge is checked on its own: with the rectangle unchanged and only prefix_top missing,
  // only that one integer is written.
  void Rect(const char* prefix, const KeptValue<TRect>& v) {
    const QStringList names = EdgeNames(prefix);
    const TRect& r = v.Value();
    const int32_t edges[] = {r.Left, r.Right, r.Top, r.Bottom};
    for (int i = 0; i < 4; ++i)
      if (Due(names[i], v.Changed())) store_.WriteInteger(names[i], edges[i]);
  }

 private:
  TMirrorStore& store_;
};

}  // namespace

// The script starts as the engine's default script, before any store is read.
MirrorSettings::MirrorSettings() : script(QString::fromStdString(script::DefaultScript())) {}

void MirrorSettings::LoadPlacement(TMirrorStore& store, const TRect& mainDefault, const TRect& editDefault,
                                   const TRect& sourceDefault, const TRect& destDefault) {
  using namespace mirror_keys;
  // Each rectangle falls back to the default the caller computed from the windows as they are
  // placed.
  main.Load(ReadRect(store, Key(kMain), mainDefault));
  edit.Load(ReadRect(store, Key(kEdit), editDefault));
  source.Load(ReadRect(store, Key(kSource), sourceDefault));
  dest.Load(ReadRect(store, Key(kDest), destDefault));
  flip.Load(store.ReadBool(Key(kFlip), false));
}

void MirrorSettings::LoadStartUp(TMirrorStore& store, const QString& connectionDefault) {
  using namespace mirror_keys;
  fps.Load(store.ReadString(Key(kFps), QStringLiteral("25")));
  connection.Load(store.ReadString(Key(kConnection), connectionDefault));
  modeId.Load(store.ReadInteger(Key(kModeId), -1));
}

void MirrorSettings::LoadArea(TMirrorStore& store) {
  using namespace mirror_keys;
  script.Load(store.ReadString(Key(kScript), QString::fromStdString(script::DefaultScript())));
  // The defaults are the modes in force, as the menu shows them.
  detectionMode.Load(store.ReadInteger(Key(kDetectionMode), detectionMode.Value()));
  osd.Load(store.ReadBool(Key(kOsd), osd.Value()));
}

void MirrorSettings::Save(TMirrorStore& store) const {
  using namespace mirror_keys;
  SaveRule rule(store);
  rule.Text(kConnection, connection);
  rule.Integer(kModeId, modeId);
  rule.Boolean(kFlip, flip);
  rule.Text(kFps, fps);
  rule.Rect(kMain, main);
  rule.Rect(kEdit, edit);
  rule.Rect(kSource, source);
  rule.Rect(kDest, dest);
  rule.Text(kScript, script);
  rule.Integer(kDetectionMode, detectionMode);
  rule.Boolean(kOsd, osd);
  // The threshold is an optional and not a kept value, so it is written on every save when
  // present, whether or not it changed, and never when absent.
  if (threshold) store.WriteFloat(Key(kThreshold), *threshold);
}
