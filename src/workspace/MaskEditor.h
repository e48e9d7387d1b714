// MaskEditor: the workspace's Mask Editor panel. Its view holds the mask
// picture, the default mask of new areas (a soft white disc on black until
// one is set); the toolbar above gets the mask commands from the window, and
// the brush strip below holds the eight brush thumbnails.
//
// The editor paints on its view (press stamps, moves stamp while the left
// button is down, every release stamps once more), runs the picture commands
// (invert, blur, a new shape, import and save) and keeps the undo history:
// one step per stroke or command. Whatever changes the picture as a user's
// edit emits edited(); the window then hands the picture to the current area
// on the next frame. Loading an area's mask or the mirror's mask is no edit.
#pragma once
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Image.h"
#include "engine/MaskHistory.h"
#include "ui/MovablePanel.h"

class QFrame;
class QLabel;
class QScrollArea;
class QToolBar;
class MaskView;

namespace Ui {
class MaskEditor;
}

class MaskEditor : public MovablePanel {
  Q_OBJECT
 public:
  explicit MaskEditor(QWidget* parent = nullptr);
  ~MaskEditor() override;

  GradientCaption* caption() const;
  QToolBar* toolBar() const;
  MaskView* view() const;
  QScrollArea* brushArea() const;

  // The mask picture. Kept by the view, so it lives as long as the editor.
  const Image& mask() const;
  // A soft white disc on black of the given size, with the brush of the
  // current choice (paint) in hand.
  void resetMask(int32_t width, int32_t height);
  // The mask becomes the grey level of the picture, opaque. No edit.
  void setMaskFromPicture(const Image& picture);
  // The mask becomes a copy of an area's mask. No edit.
  void loadAreaMask(const Image& areaMask);

  // ---- commands (each one step of the history, and an edit) ----
  void invert();
  void blur(int32_t passes);
  // The mask becomes the picture (the shape dialog's).
  void replaceMask(const Image& picture);
  // Loads a picture file as grey; an empty string when done, else why not
  // (the mask unchanged).
  QString importFile(const QString& fileName);
  // Writes the mask; format "BMP" or "PNG". An empty string when done, else
  // why not. An existing file is replaced only by a complete one.
  QString saveFile(const QString& fileName, const char* format) const;
  // The largest picture Import takes, in pixels on either side.
  static constexpr int32_t kMaxImportSide = 4096;

  bool canUndo() const { return history_.canUndo(); }
  bool canRedo() const { return history_.canRedo(); }
  void undo();
  void redo();

  // ---- brushes ----
  // Entry 2 * pair is the paint brush of the pair, 2 * pair + 1 its eraser.
  const Image& brush(int index) const;
  int currentBrush() const { return currentBrush_; }
  // The pair of the last thumbnail chosen.
  int brushChoice() const { return brushChoice_; }
  void selectBrush(int pair, bool eraser);
  // The strip of thumbnails, built once (the window's start step does it).
  void buildBrushPalette();
  const std::vector<QLabel*>& thumbnails() const { return thumbnails_; }
  QFrame* highlight() const { return highlight_; }
  void highlightBrush(int index);
  void brushThumbnailClicked(int index);
  // The 32 x 32 paint brush, leaving the choice and highlight alone.
  void usePaintTool();
  // The eraser of the chosen pair; counts as an edit (the mask goes to the
  // current area again).
  void useEraserTool();

  // ---- painting, in view coordinates ----
  bool painting() const { return painting_; }
  // The mask pixel where the current brush's top-left corner goes for a view point.
  Point brushOrigin(int x, int y) const;
  void stampBrush(int x, int y);
  void moveBrushPreview(int x, int y);
  void viewPressed(Qt::MouseButton button, int x, int y);
  void viewMoved(int x, int y);
  void viewReleased(Qt::MouseButton button, int x, int y);

 signals:
  // A user's edit changed the mask.
  void edited();
  // Undo or redo became possible or impossible.
  void historyChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Image& picture();
  // Records the change from `before` to the present picture, repaints.
  void commit(const Image& before);
  void finishEdit(const Image& before);

  std::unique_ptr<Ui::MaskEditor> ui_;
  std::vector<Image> brushes_;
  std::vector<QLabel*> thumbnails_;
  QFrame* highlight_ = nullptr;
  int currentBrush_ = 0;
  int brushChoice_ = 0;
  bool painting_ = false;
  bool stroking_ = false;  // a stroke's start picture is kept
  Image strokeBefore_;
  MaskHistory history_;
};
