// The workspace's panels: a framed panel the user moves by dragging its title
// and sizes by dragging its edges, inside its parent widget.
//
// Children keep their place like anchored controls: a child whose dynamic
// property "anchors" lists some of "left", "top", "right", "bottom" (set in
// the .ui file) keeps its distance to those sides of the panel when the panel
// is resized; with both sides of a direction it stretches, with only the far
// side it moves, with neither it keeps its size and place. Unlisted children
// keep left and top. Distances are taken by captureAnchors, from the design
// geometry.
#pragma once
#include <QColor>
#include <QFrame>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

class MovablePanel;

// A title bar with a horizontal two-colour gradient; dragging it moves the
// panel it belongs to.
class GradientCaption : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString caption READ caption WRITE setCaption)
 public:
  explicit GradientCaption(QWidget* parent = nullptr);

  QString caption() const { return caption_; }
  void setCaption(const QString& caption);
  void setColors(const QColor& start, const QColor& end, const QColor& text);
  QColor startColor() const { return start_; }
  QColor endColor() const { return end_; }
  QColor textColor() const { return text_; }

  // The panel this title moves: the nearest MovablePanel among its parents.
  MovablePanel* panel() const;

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

class MovablePanel : public QFrame {
  Q_OBJECT
 public:
  explicit MovablePanel(QWidget* parent = nullptr);

  bool movable() const { return movable_; }
  void setMovable(bool movable) { movable_ = movable; }
  bool sizeable() const { return sizeable_; }
  void setSizeable(bool sizeable);

  // Frame thickness in pixels; the outermost pixel is drawn as a flat line in
  // the border colour, the rest is background that the user grabs to size.
  int borderWidth() const { return borderWidth_; }
  void setBorderWidth(int width);
  QColor borderColor() const { return borderColor_; }
  void setBorderColor(const QColor& color);

  // Records each child's distances to the panel's sides (see the file comment).
  void captureAnchors();
  // Moves the panel by a drag of its title, kept inside the parent.
  void moveTo(QPoint topLeft);

 signals:
  void moved();
  void resized();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct Anchor {
    QWidget* child;
    bool left, top, right, bottom;
    QRect design;   // child geometry at capture
    QSize panel;    // panel size at capture
  };
  // Which edges a point on the panel grabs (Qt::Edges), none inside the frame.
  Qt::Edges edgesAt(QPoint p) const;
  void applyAnchors();

  bool movable_ = true;
  bool sizeable_ = true;
  int borderWidth_ = 3;
  QColor borderColor_{Qt::lightGray};
  std::vector<Anchor> anchors_;
  Qt::Edges sizing_;
  QPoint pressGlobal_;
  QRect startGeometry_;
};
