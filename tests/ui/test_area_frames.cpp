// The selection frames and labels of the areas: one per side on its view,
// following the side, handing the user's drags to it, reporting clicks, and
// gone with the area.
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/QtAppEnvironment.h"
#include "model/AreaList.h"
#include "model/Canvas.h"
#include "ui/AreaFrames.h"
#include "ui/ImageView.h"
#include "ui/SelectionFrame.h"

namespace {

// Widgets of removed areas are freed once their events are over.
void flushDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Mouse input as the window system delivers it to a frame; points in view coordinates.
void sendMouse(QWidget* w, QEvent::Type type, QPoint viewPt, Qt::MouseButton button, Qt::MouseButtons buttons) {
  const QPointF local = QPointF(viewPt - w->pos());
  QMouseEvent e(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void clickLabel(QLabel* label) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(label, &press);
  QApplication::sendEvent(label, &release);
}

// Two 320 x 240 views following their canvases (the source picture 640 x 480,
// scale 2), an area list on the canvases and the frames on the views.
class AreaFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto* view : {&srcView, &dstView}) view->resize(320, 240);
    src.followViewSize([this] { return Point{srcView.width(), srcView.height()}; });
    dst.followViewSize([this] { return Point{dstView.width(), dstView.height()}; });
    src.picture().setSize(640, 480);
    dst.picture().setSize(320, 240);
    areas = std::make_unique<AreaList>(&src, &dst);
    frames = std::make_unique<AreaFrames>(areas.get(), &srcView, &dstView);
  }
  void TearDown() override {
    frames.reset();
    areas.reset();
    flushDeferredDeletes();
  }
  TransferArea* add(const Rect& s = Rect{10, 20, 110, 70}, const Rect& d = Rect{0, 0, 50, 25}) {
    return areas->addArea(QStringLiteral("AREA"), s, d);
  }

  ImageView srcView;
  ImageView dstView;
  Canvas src;
  Canvas dst;
  std::unique_ptr<AreaList> areas;
  std::unique_ptr<AreaFrames> frames;
};

TEST_F(AreaFramesTest, EachSideGetsAFrameAndALabelOnItsView) {
  TransferArea* before = add();
  frames = std::make_unique<AreaFrames>(areas.get(), &srcView, &dstView);  // areas that exist already
  TransferArea* a = add(Rect{10, 20, 110, 70}, Rect{4, 6, 54, 31});
  for (TransferArea* pair : {before, a}) {
    for (CopyArea* side : {pair->source(), pair->dest()}) {
      SelectionFrame* frame = frames->frame(side);
      ASSERT_NE(frame, nullptr);
      EXPECT_EQ(frame->parentWidget(), side->isSource() ? &srcView : &dstView);
      EXPECT_EQ(frame->boundsRect(), side->frameBounds());
      EXPECT_EQ(frame->cursor().shape(), Qt::PointingHandCursor);
      // The frame shows although the flag is false; the label shows the name.
      EXPECT_FALSE(frame->isHidden());
      EXPECT_FALSE(frames->selectionVisible(side));
      EXPECT_TRUE(frames->labelVisible(side));
      EXPECT_FALSE(frames->label(side)->isHidden());
    }
  }
  EXPECT_EQ(frames->label(a->dest())->text(), " AREA 1 ");
  EXPECT_EQ(frames->frame(a->source())->toolTip(), "AREA 1");
  a->dest()->setName(QStringLiteral("clone 2"));
  EXPECT_EQ(frames->label(a->dest())->text(), " CLONE 2 ");
  // The label stays centred under the frame, also after a rescale.
  areas->rescaleDests(2.0, 3.0);
  const QLabel* label = frames->label(a->dest());
  const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
  EXPECT_EQ(label->x(), 4 + 50 / 2 - textWidth / 2);
  EXPECT_EQ(label->y(), 6 + 25 + 1);
}

TEST_F(AreaFramesTest, VisibilityFlagsDriveFrameAndLabel) {
  TransferArea* pair = add();
  CopyArea* s = pair->source();
  SelectionFrame* frame = frames->frame(s);
  frames->setSelectionVisible(s, false);
  EXPECT_TRUE(frame->isHidden());
  EXPECT_FALSE(frames->label(s)->isHidden());  // the label follows its own flag
  frames->setLabelVisible(s, false);
  EXPECT_TRUE(frames->label(s)->isHidden());
  frames->setSelectionVisible(s, true);
  EXPECT_FALSE(frame->isHidden());
  EXPECT_TRUE(frames->label(s)->isHidden());

  s->setLocked(true);
  EXPECT_TRUE(frame->isHidden());
  EXPECT_FALSE(frame->isEnabled());
  s->setLocked(false);
  EXPECT_FALSE(frame->isHidden());
  EXPECT_TRUE(frame->isEnabled());

  TransferArea* other = add();
  frames->showSelections(true, false);
  for (TransferArea* p : {pair, other}) {
    EXPECT_TRUE(frames->selectionVisible(p->source()));
    EXPECT_FALSE(frames->frame(p->source())->isHidden());
    EXPECT_FALSE(frames->selectionVisible(p->dest()));
    EXPECT_TRUE(frames->frame(p->dest())->isHidden());
  }
}

// The frame's reports reach the side (which keeps the frame inside its view)
// and come out as the side's events, unless the side is locked.
TEST_F(AreaFramesTest, FrameReportsBecomeEventsWithTheirSideUnlessLocked) {
  TransferArea* pair = add();
  CopyArea* s = pair->source();
  SelectionFrame* frame = frames->frame(s);
  std::vector<std::string> log;
  QObject::connect(frames.get(), &AreaFrames::moving, [&](CopyArea* side) { log.push_back(side == s ? "moving" : "?"); });
  QObject::connect(frames.get(), &AreaFrames::sizing, [&](CopyArea* side) { log.push_back(side == s ? "sizing" : "?"); });
  QObject::connect(frames.get(), &AreaFrames::clicked, [&](CopyArea* side) { log.push_back(side == s ? "click" : "?"); });
  QObject::connect(frames.get(), &AreaFrames::doubleClicked,
                   [&](CopyArea* side) { log.push_back(side == s ? "dblclick" : "?"); });
  QObject::connect(s, &CopyArea::geometryChanged, [&] { log.push_back("changed"); });

  frame->onMoving(frame);
  frame->onMoved(frame);
  frame->onSizing(frame);
  frame->onSized(frame);
  frame->onClick(frame);
  frame->onDblClick(frame);
  EXPECT_EQ(log, (std::vector<std::string>{"changed", "moving", "changed", "moving", "changed", "sizing", "changed",
                                           "sizing", "click", "dblclick"}));

  // A frame left outside the view is pulled back by the side, and follows it.
  log.clear();
  frame->setBoundsRect(Rect{-20, -5, 80, 45});
  frame->onMoved(frame);
  EXPECT_EQ(s->frameBounds(), (Rect{0, 0, 100, 50}));
  EXPECT_EQ(frame->boundsRect(), (Rect{0, 0, 100, 50}));

  // Clicking the label counts as a move.
  log.clear();
  clickLabel(frames->label(s));
  EXPECT_EQ(log, (std::vector<std::string>{"changed", "moving"}));

  // Locked: no frame or label report gets through; resetting the effects
  // still reports a click (the effect controls are refreshed from it).
  log.clear();
  s->setLocked(true);
  const Rect bounds = s->frameBounds();
  frame->setBoundsRect(Rect{-5, -5, 40, 40});
  for (const auto* event : {&frame->onMoving, &frame->onMoved, &frame->onSizing, &frame->onSized, &frame->onClick,
                            &frame->onDblClick, &frame->onStartMoving, &frame->onStopMoving})
    (*event)(frame);
  clickLabel(frames->label(s));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(s->frameBounds(), bounds);
  s->resetEffects();
  EXPECT_EQ(log, (std::vector<std::string>{"click"}));
}

TEST_F(AreaFramesTest, DraggingFramesWithTheMouseUpdatesTheArea) {
  TransferArea* pair = add(Rect{10, 20, 110, 70}, Rect{10, 20, 110, 70});
  for (CopyArea* side : {pair->source(), pair->dest()}) {
    const bool isDest = side == pair->dest();
    SelectionFrame* f = frames->frame(side);
    int moving = 0;
    auto c = QObject::connect(frames.get(), &AreaFrames::moving, [&](CopyArea*) { ++moving; });
    sendMouse(f, QEvent::MouseButtonPress, QPoint(60, 45), Qt::LeftButton, Qt::LeftButton);
    // A destination shows only its moving picture while dragged.
    EXPECT_EQ(f->outlineShown(), !isDest);
    EXPECT_EQ(frames->label(side)->isHidden(), isDest);
    sendMouse(f, QEvent::MouseMove, QPoint(70, 48), Qt::NoButton, Qt::LeftButton);
    sendMouse(f, QEvent::MouseMove, QPoint(75, 50), Qt::NoButton, Qt::LeftButton);
    sendMouse(f, QEvent::MouseButtonRelease, QPoint(75, 50), Qt::LeftButton, Qt::NoButton);
    QObject::disconnect(c);
    EXPECT_TRUE(f->outlineShown());
    EXPECT_FALSE(frames->label(side)->isHidden());
    EXPECT_GE(moving, 3);  // the start, every movement and the end
    EXPECT_EQ(side->frameBounds(), (Rect{25, 25, 125, 75}));
    EXPECT_EQ(side->bitmapRect(), isDest ? (Rect{25, 25, 125, 75}) : (Rect{50, 50, 250, 150}));
  }
  EXPECT_EQ(pair->dest()->layer()->position, (Point{25, 25}));

  // Sizing by the bottom-right corner: told at the start and the end only.
  CopyArea* d = pair->dest();
  SelectionFrame* f = frames->frame(d);
  int sizing = 0;
  QObject::connect(frames.get(), &AreaFrames::sizing, [&](CopyArea*) { ++sizing; });
  sendMouse(f, QEvent::MouseMove, QPoint(122, 72), Qt::NoButton, Qt::NoButton);
  sendMouse(f, QEvent::MouseButtonPress, QPoint(122, 72), Qt::LeftButton, Qt::LeftButton);
  sendMouse(f, QEvent::MouseMove, QPoint(142, 82), Qt::NoButton, Qt::LeftButton);
  sendMouse(f, QEvent::MouseMove, QPoint(162, 92), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(sizing, 1);
  sendMouse(f, QEvent::MouseButtonRelease, QPoint(162, 92), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(sizing, 2);
  // The corner ends under the pointer.
  EXPECT_EQ(d->frameBounds(), (Rect{25, 25, 162, 92}));
  EXPECT_EQ(d->layer()->image.width(), 137);
  EXPECT_EQ(d->layer()->image.height(), 67);
  EXPECT_EQ(d->scaledMask().width(), 137);
}

TEST_F(AreaFramesTest, RemovedAreasTakeTheirFramesAlongOnceTheirEventsAreOver) {
  TransferArea* a = add();
  QPointer<SelectionFrame> frame = frames->frame(a->dest());
  QPointer<QLabel> label = frames->label(a->dest());
  areas->deleteArea(a->dest());
  EXPECT_EQ(frames->frame(a->dest()), nullptr);
  ASSERT_FALSE(frame.isNull());  // freed once its events are over, hidden now
  EXPECT_TRUE(frame->isHidden());
  flushDeferredDeletes();
  EXPECT_TRUE(frame.isNull());
  EXPECT_TRUE(label.isNull());

  add();
  add();
  frames.reset();
  flushDeferredDeletes();
  EXPECT_TRUE(srcView.findChildren<SelectionFrame*>().isEmpty());
  EXPECT_TRUE(dstView.findChildren<QLabel*>().isEmpty());
  areas->transferAll();  // the areas go on without their frames
}

}  // namespace
