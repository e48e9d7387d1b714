// The mask editor: painting with press, move and release, the brush strip and
// tools, the commands with their files and dialogs, undo and redo, and the
// hand-over of the edited mask to the current side.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QContextMenuEvent>
#include <QSlider>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "WorkspaceTestSupport.h"
#include "engine/Brushes.h"
#include "engine/Filters.h"
#include "model/AreaList.h"
#include "model/FramePipeline.h"
#include "model/TransferArea.h"
#include "ui/AreaFrames.h"
#include "ui/SelectionFrame.h"
#include "workspace/MaskEditor.h"
#include "workspace/MaskShapeDialog.h"
#include "workspace/MaskView.h"

namespace {

// Opaque black; a mask filled with it is the blank starting picture that several tests load before
// stamping.
constexpr Argb kBlack = 0xFF000000u;

// Fixture over the shared workspace window: it keeps the window's mask editor, gives its view 288
// x 288 pixels, requires the 48-wide mask that the view arithmetic below depends on, and sets a
// 320 x 240 source picture with its scale.
class MaskEditing : public WorkspaceWindowTest {
 protected:
  void SetUp() override {
    WorkspaceWindowTest::SetUp();
    editor = window->maskEditor();
    // 288 x 288 view pixels over the 48 x 48 mask: 6 a mask pixel.
    editor->view()->resize(288, 288);
    ASSERT_EQ(editor->mask().width(), 48);
    window->resetSourcePicture(320, 240);
    window->updateSourceScale();
  }
  // Counts the pixels where the current mask differs from `before`, walking `before`'s size, so
  // both pictures are expected to be the same size.
  int paintedPixels(const Image& before) const {
    int n = 0;
    for (int y = 0; y < before.height(); ++y)
      for (int x = 0; x < before.width(); ++x) n += before.pixel(x, y) != editor->mask().pixel(x, y);
    return n;
  }
  // Saves into the temporary folder and returns the path even when saving fails; the failure is
  // only recorded as a non-fatal expectation.
  QString writePicture(const QImage& image, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    EXPECT_TRUE(image.save(path));
    return path;
  }
  // Set in SetUp from the window, which owns it.
  MaskEditor* editor = nullptr;
  // Holds every file the tests write; QTemporaryDir removes the folder when the fixture is
  // destroyed.
  QTemporaryDir dir;
};

}  // namespace

TEST_F(MaskEditing, APressStampsTheBrushAtItsOriginAndEveryReleaseOnceMore) {
  editor->viewReleased(Qt::LeftButton, 0, 0);  // a release alone also stamps: start from a known picture
  editor->loadAreaMask(Image(48, 48, kBlack));
  ASSERT_EQ(editor->currentBrush(), 0) << "the 16 x 16 paint brush at start";
  // 144 view pixels / 6 = mask pixel 24; centring the 16 x 16 brush there puts its top left at 24
  // - 8 = 16.
  EXPECT_EQ(editor->brushOrigin(144, 144), (Point{16, 16}));

  // The expected pictures come from stampBrush itself, so the editor must stamp exactly as that
  // function does; twice is the press stamp plus the release stamp.
  Image once(48, 48, kBlack);
  stampBrush(once, editor->brush(0), Point{16, 16});
  Image twice = once;
  stampBrush(twice, editor->brush(0), Point{16, 16});

  // Left click without moving: press and release stamp at the same place.
  editor->viewPressed(Qt::LeftButton, 144, 144);
  EXPECT_TRUE(editor->painting());
  EXPECT_EQ(editor->mask(), once);
  EXPECT_FALSE(editor->view()->previewShown()) << "hidden while painting";
  editor->viewReleased(Qt::LeftButton, 144, 144);
  EXPECT_FALSE(editor->painting());
  EXPECT_EQ(editor->mask(), twice);
  // The edit sets the window's flag that hands the mask over to the current side.
  EXPECT_TRUE(window->maskChanged());

  // Right click: only the release stamps, and the popup menu opens then.
  window->setMaskChanged(false);
  editor->loadAreaMask(Image(48, 48, kBlack));
  editor->viewPressed(Qt::RightButton, 144, 144);
  EXPECT_FALSE(editor->painting());
  EXPECT_EQ(editor->mask(), Image(48, 48, kBlack));
  editor->viewReleased(Qt::RightButton, 144, 144);
  EXPECT_EQ(editor->mask(), once);

  // Moving without a button only moves the preview, at the size the brush paints.
  const Image before = editor->mask();
  editor->viewMoved(60, 90);
  EXPECT_EQ(editor->mask(), before);
  // Worked through: x 60 / 6 = 10, minus 8 gives mask column 2, which is view pixel 12; y 90 / 6 =
  // 15, minus 8 gives 7, which is view pixel 42; the 16-pixel brush spans 96 view pixels, so the
  // rect ends at 108, 138.
  EXPECT_EQ(editor->view()->previewRect(), (Rect{12, 42, 108, 138}));
}

// Real Qt events go through the view here, rather than direct calls to the editor's handlers.
TEST_F(MaskEditing, ARightClickOnTheViewOpensThePopupMenuOnRelease) {
  window->show();
  MaskView* view = editor->view();
  QMenu* menu = window->maskMenu();
  const Image before = editor->mask();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)),
                    Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(view, &press);
  // The context menu event comes between press and release to show that it does not open the menu.
  QContextMenuEvent context(QContextMenuEvent::Mouse, QPoint(100, 100), view->mapToGlobal(QPoint(100, 100)));
  QApplication::sendEvent(view, &context);
  EXPECT_FALSE(menu->isVisible()) << "not on the press";
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)),
                      Qt::RightButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view, &release);
  EXPECT_TRUE(menu->isVisible());
  EXPECT_EQ(paintedPixels(before) > 0, true) << "the release stamped";
  menu->hide();
}

TEST_F(MaskEditing, TheBrushStripSelectsTheBrushItsDotShows) {
  editor->buildBrushPalette();
  const auto& thumbs = editor->thumbnails();
  ASSERT_EQ(thumbs.size(), 8u);
  // Each left edge is the previous one plus that brush's width plus 2: 1 + 16 + 2 = 19, 37 + 32 +
  // 2 = 71, 105 + 48 + 2 = 155.
  const int lefts[] = {1, 19, 37, 71, 105, 155, 205, 239};
  for (size_t i = 0; i < thumbs.size(); ++i) {
    EXPECT_EQ(thumbs[i]->geometry().topLeft(), QPoint(lefts[i], 1)) << i;
    EXPECT_EQ(thumbs[i]->width(), editor->brush(static_cast<int>(i)).width());
  }
  // Thumbnail 1 is highlighted at the start: its bounds grown by a pixel.
  ASSERT_TRUE(editor->highlight()->isVisibleTo(editor));
  EXPECT_EQ(editor->highlight()->geometry(), thumbs[1]->geometry().adjusted(-1, -1, 1, 1));
  // Even thumbnails show a dark dot on white, odd ones a white dot on black.
  const QImage even = thumbs[2]->pixmap().toImage();
  const QImage odd = thumbs[3]->pixmap().toImage();
  EXPECT_EQ(qGray(even.pixel(0, 0)), 255);
  EXPECT_LT(qGray(even.pixel(16, 16)), 60);
  EXPECT_EQ(qGray(odd.pixel(0, 0)), 0);
  EXPECT_GT(qGray(odd.pixel(16, 16)), 200);

  // One row: what is clicked, then the brush, the choice and the highlighted thumbnail expected
  // afterwards.
  struct Step {
    int thumbnail;  // -1: Paint Tool, -2: Eraser Tool
    int brush;
    int choice;
    int highlighted;
  };
  const Step steps[] = {
      {5, 4, 2, 5},   // the 48 x 48 dot, white: the paint brush
      {-2, 5, 2, 5},  // Eraser Tool: the 48 x 48 eraser
      {6, 7, 3, 6},   // the faint dot, dark: its eraser
      {-2, 7, 3, 6},
      {4, 5, 2, 4},
      {-1, 2, 2, 4},  // Paint Tool: always the 32 x 32 paint brush, choice and highlight kept
  };
  // The rows run in order and each depends on the state the previous one left; clicking thumbnail
  // 4 after the Eraser Tool yields brush 5, not 4, because the eraser selection carries over.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.thumbnail);
    if (s.thumbnail == -1)
      window->commands().paintTool->trigger();
    else if (s.thumbnail == -2)
      window->commands().eraserTool->trigger();
    else
      editor->brushThumbnailClicked(s.thumbnail);
    EXPECT_EQ(editor->currentBrush(), s.brush);
    EXPECT_EQ(editor->brushChoice(), s.choice);
    EXPECT_EQ(editor->highlight()->geometry(), thumbs[static_cast<size_t>(s.highlighted)]->geometry().adjusted(-1, -1, 1, 1));
    // The view's preview picture is the selected brush itself.
    EXPECT_EQ(editor->view()->preview(), editor->brush(s.brush));
  }
  window->setMaskChanged(false);
  window->commands().eraserTool->trigger();
  EXPECT_TRUE(window->maskChanged()) << "Eraser Tool hands the mask over again";
}

TEST_F(MaskEditing, CommandsEditTheMaskAndUndoRedoWalkTheirSteps) {
  const Image start = editor->mask();
  window->commands().invertMask->trigger();
  EXPECT_TRUE(window->maskChanged());
  const Image inverted = editor->mask();
  // Inverting turns the corner of the starting mask white.
  EXPECT_EQ(inverted.pixel(0, 0), 0xFFFFFFFFu);
  window->commands().invertMask->trigger();
  EXPECT_EQ(editor->mask(), start) << "invert twice restores";

  window->commands().blurMask->trigger();
  const Image blurredOnce = editor->mask();
  // The expected pictures are built with the same blur function; Blur More adds five passes on top
  // of the once-blurred picture.
  Image expected = start;
  blur(expected, 1);
  EXPECT_EQ(blurredOnce, expected);
  window->commands().blurMaskMore->trigger();
  blur(expected, 5);
  EXPECT_EQ(editor->mask(), expected);

  // A stroke is one step however many stamps it made.
  const Image beforeStroke = editor->mask();
  editor->viewPressed(Qt::LeftButton, 30, 30);
  // Twenty-one moves along y = 30 + x / 2, all within one press and release.
  for (int x = 40; x < 250; x += 10) editor->viewMoved(x, 30 + x / 2);
  editor->viewReleased(Qt::LeftButton, 250, 160);
  const Image afterStroke = editor->mask();
  ASSERT_NE(afterStroke, beforeStroke);

  // The flag is cleared so the next check shows that undo sets it again.
  window->setMaskChanged(false);
  window->commands().undoMask->trigger();
  EXPECT_EQ(editor->mask(), beforeStroke);
  EXPECT_TRUE(window->maskChanged()) << "an undo is handed over like an edit";
  // The second undo reaches the mask from before Blur More, skipping the single stroke step.
  window->commands().undoMask->trigger();
  EXPECT_EQ(editor->mask(), blurredOnce);
  window->commands().redoMask->trigger();
  window->commands().redoMask->trigger();
  EXPECT_EQ(editor->mask(), afterStroke);
  // After redoing both steps, the history has nothing left to redo.
  EXPECT_FALSE(window->commands().redoMask->isEnabled());
  EXPECT_TRUE(window->commands().undoMask->isEnabled());
  for (int i = 0; i < 20; ++i) window->commands().invertMask->trigger();
  for (int i = 0; i < 20; ++i) window->commands().undoMask->trigger();
  EXPECT_EQ(editor->mask(), afterStroke) << "twenty steps back";
}

TEST_F(MaskEditing, NewTakesTheShapeDialogsPictureOnOkOnly) {
  const Image start = editor->mask();
  window->commands().newMask->trigger();
  // With no shapeResult set, the test window counts the run and reports it as cancelled.
  EXPECT_EQ(window->shapeDialogRuns, 1);
  EXPECT_EQ(editor->mask(), start) << "cancelled";
  EXPECT_FALSE(window->maskChanged());

  // From now on the dialog returns this picture; the mask takes its 63 x 63 size in place of the
  // 48 x 48 one.
  window->shapeResult = Image(63, 63, color32(9, 9, 9));
  window->commands().newMask->trigger();
  EXPECT_EQ(editor->mask(), *window->shapeResult);
  EXPECT_TRUE(window->maskChanged());
}

TEST_F(MaskEditing, TheShapeDialogDrawsWhatItsControlsSayAndBlursThroughTheCallback) {
  std::vector<int> blurCalls;
  // Each call the dialog makes to the blur callback is recorded with the number of passes it asks
  // for.
  MaskShapeDialog dialog([&blurCalls](Image& picture, int passes) {
    blurCalls.push_back(passes);
    blur(picture, passes);
  });
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Shape Configuration"));
  EXPECT_EQ(dialog.size(), QSize(376, 231));
  EXPECT_EQ(dialog.preview()->size(), QSize(128, 128));
  EXPECT_EQ(dialog.sizeBox()->count(), 6);
  EXPECT_EQ(dialog.sizeBox()->itemText(5), QStringLiteral("511x511"));
  EXPECT_EQ(dialog.shapeBox()->itemText(4), QStringLiteral("Half Vertical"));
  EXPECT_EQ(dialog.marginSlider()->value(), 2);
  EXPECT_EQ(dialog.levelSlider()->value(), 255);
  EXPECT_EQ(dialog.marginLabel()->text(), QStringLiteral("2 %"));
  EXPECT_EQ(dialog.levelLabel()->text(), QStringLiteral("100 %"));
  EXPECT_EQ(dialog.picture().width(), 47);
  EXPECT_TRUE(blurCalls.empty());

  dialog.sizeBox()->setCurrentIndex(3);
  dialog.shapeBox()->setCurrentIndex(2);  // White Rectangle
  dialog.levelSlider()->setValue(128);
  // The label is the level as a percentage of 255: 128 x 100 / 255 = 50.2, shown as 50 %.
  EXPECT_EQ(dialog.levelLabel()->text(), QStringLiteral("50 %"));
  ASSERT_EQ(dialog.picture().width(), 127);
  const Image sharp = dialog.picture();
  // The white rectangle is drawn at the level's grey, 128, while the corner outside the margin
  // stays black.
  EXPECT_EQ(sharp.pixel(63, 63), color32(128, 128, 128));
  EXPECT_EQ(sharp.pixel(0, 0), kBlack);

  dialog.blurMoreButton()->click();
  dialog.blurMoreButton()->click();
  EXPECT_EQ(dialog.blurPasses(), 2);
  // The callback receives the total pass count, and the result equals the sharp picture blurred
  // twice, so each redraw starts again from the unblurred shape.
  EXPECT_EQ(blurCalls.back(), 2);
  Image expected = sharp;
  blur(expected, 2);
  EXPECT_EQ(dialog.picture(), expected);
  // Three clicks from two passes stop at zero, and the sharp picture returns.
  dialog.blurLessButton()->click();
  dialog.blurLessButton()->click();
  dialog.blurLessButton()->click();
  EXPECT_EQ(dialog.blurPasses(), 0);
  EXPECT_EQ(dialog.picture(), sharp);
}

TEST_F(MaskEditing, ImportTakesTheGreyOfAPictureAndRefusesWhatItCannotUse) {
  QImage red(20, 10, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  window->fileToOpen = writePicture(red, "red.png");
  window->commands().importMask->trigger();
  EXPECT_EQ(window->openDialogTitle, QStringLiteral("Choose a image"));
  ASSERT_EQ(editor->mask().width(), 20);
  EXPECT_EQ(editor->mask().pixel(3, 3), color32(60, 60, 60)) << "61 x 255 >> 8";
  EXPECT_TRUE(window->maskChanged());
  EXPECT_TRUE(window->messages.isEmpty());

  QFile garbage(dir.filePath(QStringLiteral("garbage.png")));
  ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
  garbage.write("not a picture at all");
  garbage.close();
  // One pixel wider than the import limit.
  QImage wide(MaskEditor::kMaxImportSide + 1, 2, QImage::Format_RGB32);
  wide.fill(Qt::white);
  // An unreadable file, a missing file and an oversized picture: each must produce exactly one
  // message naming the file and leave both the mask and the changed flag untouched.
  const QString cases[] = {garbage.fileName(), dir.filePath(QStringLiteral("missing.png")),
                           writePicture(wide, "wide.png")};
  for (const QString& file : cases) {
    SCOPED_TRACE(file.toStdString());
    const Image before = editor->mask();
    window->setMaskChanged(false);
    window->messages.clear();
    window->fileToOpen = file;
    window->commands().importMask->trigger();
    ASSERT_EQ(window->messages.size(), 1);
    EXPECT_TRUE(window->messages.first().contains(file));
    EXPECT_EQ(editor->mask(), before);
    EXPECT_FALSE(window->maskChanged());
  }
  // Messages are cleared in each pass, so only the oversized case's text remains, and it states
  // the limit.
  EXPECT_TRUE(window->messages.first().contains(QStringLiteral("at most 4096 x 4096")));
}

TEST_F(MaskEditing, SaveWritesBmpOrPngAndAFailureKeepsTheMask) {
  editor->loadAreaMask(Image(30, 20, color32(77, 77, 77)));
  struct Case {
    const char* name;
    int filter;  // what the user picks; 0 keeps the stored index
    const char* format;
  };
  const Case cases[] = {
      {"kept.bmp", 0, "bmp"},   // the stored index 7 selects BMP
      {"plain", 0, "bmp"},
      {"chosen", 2, "png"},
      {"named.png", 0, "png"},  // the ending wins
      {"named.bmp", 2, "bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stored index is reset to 7 in each case so that an earlier pick does not carry over.
    window->saveDialogState().filterIndex = 7;
    window->saveFilterChosen = c.filter;
    window->fileToSave = dir.filePath(QString::fromLatin1(c.name));
    window->commands().saveMask->trigger();
    EXPECT_TRUE(window->messages.isEmpty()) << window->messages.join(QLatin1Char('\n')).toStdString();
    QFile file(window->fileToSave);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(4);
    // The format is judged by the file's first bytes, not by its name.
    EXPECT_EQ(head.startsWith("BM"), QByteArray(c.format) == "bmp");
    EXPECT_EQ(head.startsWith("\x89PNG"), QByteArray(c.format) == "png");
    const QImage back(window->fileToSave, c.format);
    ASSERT_EQ(back.size(), QSize(30, 20));
    // The grey 77 survives the round trip in both formats.
    EXPECT_EQ(qGray(back.pixel(5, 5)), 77);
  }

  // A folder that cannot exist: the path runs through a regular file.
  QFile plain(dir.filePath(QStringLiteral("plain-file")));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  const Image before = editor->mask();
  window->fileToSave = plain.fileName() + QStringLiteral("/mask.bmp");
  window->commands().saveMask->trigger();
  ASSERT_EQ(window->messages.size(), 1);
  // The save fails because the path runs through a regular file; the mask stays unchanged.
  EXPECT_TRUE(window->messages.first().startsWith(QStringLiteral("The mask could not be saved to")));
  EXPECT_EQ(editor->mask(), before);

  // Cancel writes nothing.
  window->messages.clear();
  window->fileToSave.clear();
  window->commands().saveMask->trigger();
  EXPECT_TRUE(window->messages.isEmpty());
}

TEST_F(MaskEditing, ADoubleClickLoadsTheSidesMaskAndTheNextFrameHandsEditsBack) {
  // Every step gets a red 320 x 240 frame, so stepping the pipeline always has a frame to process.
  window->pipeline()->setFrameSource([](Image& frame) {
    frame = Image(320, 240, 0xFFFF0000u);
    return true;
  });
  TransferArea* area = window->createArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {10, 10, 60, 60});
  TransferArea* other = window->createArea(QStringLiteral("AREA"), {100, 10, 160, 60}, {100, 10, 160, 60});
  EXPECT_EQ(area->dest()->mask(), editor->mask()) << "new areas start with the editor's picture";
  const Image own(24, 24, color32(100, 100, 100));
  area->dest()->setMask(own);
  const Image otherMask = other->dest()->mask();

  // The click before the double click makes the side current.
  SelectionFrame* frame = window->frames()->frame(area->dest());
  frame->onClick(frame);
  frame->onDblClick(frame);
  EXPECT_EQ(editor->mask(), own);
  EXPECT_FALSE(window->maskChanged()) << "loading is no edit";
  // With the changed flag clear, a step hands nothing over and the side keeps its own mask.
  window->pipeline()->step();
  EXPECT_EQ(area->dest()->mask(), own);

  editor->viewPressed(Qt::LeftButton, 144, 144);
  editor->viewReleased(Qt::LeftButton, 144, 144);
  ASSERT_TRUE(window->maskChanged());
  EXPECT_EQ(area->dest()->mask(), own) << "not before the next frame";
  // The next step hands the edited mask only to the current side and clears the flag.
  window->pipeline()->step();
  EXPECT_FALSE(window->maskChanged());
  EXPECT_EQ(area->dest()->mask(), editor->mask());
  EXPECT_NE(area->dest()->mask(), own);
  // The area spans 10 to 60, so the mask is rescaled to 50 pixels wide.
  EXPECT_EQ(area->dest()->scaledMask().width(), 50) << "rescaled to the frame";
  // The other area, never made current, keeps its mask.
  EXPECT_EQ(other->dest()->mask(), otherMask);

  // The editor's picture is the default mask of areas made later.
  TransferArea* later = window->createArea(QStringLiteral("AREA"), {0, 100, 40, 140}, {0, 100, 40, 140});
  EXPECT_EQ(later->dest()->mask(), editor->mask());
}
