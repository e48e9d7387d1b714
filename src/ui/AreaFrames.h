// The selection frames and name labels of the transfer areas, on the two
// views that show the source and the composition. Each side of each area in
// the list gets a frame and a label on its view when it is added, and loses
// them when it is removed. A frame follows its side (a rescale, a clamp to
// the view) and hands the user's drags to it; the frame's clicks, double
// clicks, moves and resizes are reported with the side they belong to.
//
// What only the user interface cares about lives here: whether the frames and
// labels show, the frames' hints and menus.
#pragma once
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <map>
#include <memory>

class AreaList;
class CopyArea;
class ImageView;
class QMenu;
class SelectionFrame;
class TransferArea;

class AreaFrames : public QObject {
  Q_OBJECT
 public:
  AreaFrames(AreaList* areas, ImageView* sourceView, ImageView* destView, QObject* parent = nullptr);
  ~AreaFrames() override;

  // Null for a side of no area in the list.
  SelectionFrame* frame(const CopyArea* side) const;
  QLabel* label(const CopyArea* side) const;

  // The frames are visible from the start even though the flag is false: the
  // flag only records the last showSelections choice.
  bool selectionVisible(const CopyArea* side) const;
  void setSelectionVisible(const CopyArea* side, bool visible);
  bool labelVisible(const CopyArea* side) const;
  void setLabelVisible(const CopyArea* side, bool visible);
  void showSelections(bool sourceVisible, bool destVisible);
  void setPopupMenu(const CopyArea* side, QMenu* menu);

 signals:
  // The user moves or resizes a frame (after its side has taken the new bounds).
  void moving(CopyArea* side);
  void sizing(CopyArea* side);
  void clicked(CopyArea* side);
  void doubleClicked(CopyArea* side);

 private:
  struct Binding;
  void add(TransferArea* area);
  void add(CopyArea* side, ImageView* view);
  void remove(TransferArea* area);
  void removeAll();
  Binding* bindingOf(const CopyArea* side) const;
  void follow(Binding& b);
  void placeLabel(Binding& b);
  void showName(Binding& b);

  AreaList* areas_;
  QPointer<ImageView> sourceView_;
  QPointer<ImageView> destView_;
  std::map<const CopyArea*, std::unique_ptr<Binding>> bindings_;
};
