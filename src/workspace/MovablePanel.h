// The workspace's panels: a framed panel the user moves by dragging its title
// and sizes by dragging its edges, inside its parent widget.
//
// Children keep their place like anchored controls: a child whose dynamic
// property "anchors" lists some of "left", "top", "right", "bottom" (set in
// the .ui file) keeps its distance to those sides of the panel when the panel
// is resized; with both sides of a direction it stretches, with only the far
// side it moves, with neither it keeps its size and place. Unlisted children
// keep left and top. Distances are taken by CaptureAnchors, from the design
// geometry.
#pragma once
#include <QColor>
#include <QFrame>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

class TMovablePanel;

// A title bar with a horizontal two-colour gradient; dragging it moves the
// panel it belongs to.
class TGradientCaption : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString caption READ Caption WRITE SetCaption)
 public:
  explicit TGradientCaption(QWidget* parent = nullptr);

  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  void SetColors(const QColor& start, const QColor& end, const QColor& text);
  QColor StartColor() const { return start_; }
  QColor EndColor() const { return end_; }
  QColor TextColor() const { return text_; }

  // The panel this title moves: the nearest TMovablePanel among its parents.
  TMovablePanel* Panel() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString caption_;
  QColor start_{Qt::gray};
  QColor end_{Qt::lightGray};
  QColor text_{Qt::black};
  bool dragging_ = false;
  QPoint pressGlobal_;
  QPoint panelStart_;
};

class TMovablePanel : public QFrame {
  Q_OBJECT
 public:
  explicit TMovablePanel(QWidget* parent = nullptr);

  bool Movable() const { return movable_; }
  void SetMovable(bool movable) { movable_ = movable; }
  bool Sizeable() const { return sizeable_; }
  void SetSizeable(bool sizeable);

  // Frame thickness in pixels; the outermost pixel is drawn as a flat line in
  // the border colour, the rest is background that the user grabs to size.
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int width);
  QColor BorderColor() const { return borderColor_; }
  void SetBorderColor(const QColor& color);

  // Records each child's distances to the panel's sides (see the file comment).
  void CaptureAnchors();
  // Moves the panel by a drag of its title, kept inside the parent.
  void MoveTo(QPoint topLeft);

 signals:
  void Moved();
  void Resized();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct TAnchor {
    QWidget* Child;
    bool Left, Top, Right, Bottom;
    QRect Design;   // child geometry at capture
    QSize Panel;    // panel size at capture
  };
  // Which edges a point on the panel grabs (Qt::Edges), none inside the frame.
  Qt::Edges EdgesAt(QPoint p) const;
  void ApplyAnchors();

  bool movable_ = true;
  bool sizeable_ = true;
  int borderWidth_ = 3;
  QColor borderColor_{Qt::lightGray};
  std::vector<TAnchor> anchors_;
  Qt::Edges sizing_;
  QPoint pressGlobal_;
  QRect startGeometry_;
};
