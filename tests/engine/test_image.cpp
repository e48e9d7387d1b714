/*
 * Checks the rounding helpers and the Image basics of size, clipping and independent copies. It
 * also checks borrowed pixels, which are read in place and copied on the first write, and the
 * intensity weights of 61, 174 and 21 out of 256.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "engine/Image.h"
#include "engine/Rounding.h"

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double in;
    int32_t out;
  };
  // Exact halves go to the even neighbour, so 2.5 gives 2 and 127.5 gives 128. Anything past a
  // half, such as 2.5000001, rounds away from zero.
  const Case cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {127.5, 128},
                        {126.5, 126}, {0.49999, 0}, {2.5000001, 3}, {-2.6, -3}};
  for (const auto& c : cases) EXPECT_EQ(roundHalfEven(c.in), c.out) << c.in;
}

TEST(Rounding, SaturatesInsteadOfOverflowing) {
  // Results beyond the int32 range clamp to its limits, and NaN gives 0.
  EXPECT_EQ(roundHalfEven(1e12), INT32_MAX);
  EXPECT_EQ(roundHalfEven(-1e12), INT32_MIN);
  EXPECT_EQ(roundHalfEven(std::nan("")), 0);
}

TEST(Rounding, FloorDivRoundsTowardsMinusInfinity) {
  // C++ division truncates -1 / 256 to 0; floorDiv gives -1.
  EXPECT_EQ(floorDiv(-1, 256), -1);
  EXPECT_EQ(floorDiv(-256, 256), -1);
  EXPECT_EQ(floorDiv(-257, 256), -2);
  EXPECT_EQ(floorDiv(255, 256), 0);
  EXPECT_EQ(floorDiv(512, 256), 2);
}

TEST(Image, SizeFillAndClippedDrawing) {
  Image b(4, 3, kOpaqueBlack);
  EXPECT_EQ(b.width(), 4);
  EXPECT_EQ(b.height(), 3);
  EXPECT_FALSE(b.setSize(4, 3));  // same size keeps pixels
  EXPECT_EQ(b.pixel(3, 2), kOpaqueBlack);
  // The rectangle from -10 to 2 is clipped to columns and rows 0 and 1.
  b.fillRect(-10, -10, 2, 2, kOpaqueWhite);
  EXPECT_EQ(b.pixel(1, 1), kOpaqueWhite);
  EXPECT_EQ(b.pixel(2, 1), kOpaqueBlack);
  // Clipped to x = 3, the last column, on row 2.
  b.horzLine(3, 100, 2, 0xFF00FF00u);
  EXPECT_EQ(b.pixel(3, 2), 0xFF00FF00u);
  b.vertLine(-1, 0, 2, 0xFF0000FFu);  // entirely outside: nothing
  EXPECT_EQ(b.pixelS(-1, 0), 0u);
  b.setPixelS(99, 99, 1);  // dropped, not written
  // A changed size returns true, and a zero side empties the image in both directions.
  EXPECT_TRUE(b.setSize(0, 5));
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.width(), 0);
  EXPECT_EQ(b.height(), 0);
}

TEST(Image, CopiesAreIndependent) {
  Image a(2, 2, 0xFF102030u);
  Image b = a;
  EXPECT_EQ(a, b);
  b.setPixel(0, 0, kOpaqueWhite);
  EXPECT_EQ(a.pixel(0, 0), 0xFF102030u);
  EXPECT_FALSE(a == b);
}

// A borrowed image reads the borrowed pixels, keeps them alive through its
// keeper (and so do its copies), and copies them before its first write.
TEST(Image, BorrowedPixelsAreReadInPlaceAndCopiedOnWrite) {
  auto frame = std::make_shared<std::vector<Argb>>(6, 0xFF112233u);
  std::weak_ptr<std::vector<Argb>> alive = frame;
  Image borrowed = Image::borrowing(frame->data(), 3, 2, frame);
  const Argb* pixels = frame->data();
  frame.reset();
  ASSERT_FALSE(alive.expired());
  EXPECT_TRUE(borrowed.isBorrowed());
  // Through a const reference, bits() only reads, so the borrowed buffer is not copied.
  EXPECT_EQ(std::as_const(borrowed).bits(), pixels);
  EXPECT_EQ(borrowed.pixel(2, 1), 0xFF112233u);

  Image copy = borrowed;  // shares the borrowed pixels
  EXPECT_EQ(std::as_const(copy).bits(), pixels);
  copy.setPixel(0, 0, kOpaqueBlack);  // writes detach
  EXPECT_FALSE(copy.isBorrowed());
  EXPECT_NE(std::as_const(copy).bits(), pixels);
  EXPECT_EQ(borrowed.pixel(0, 0), 0xFF112233u);
  EXPECT_EQ(copy.pixel(1, 0), 0xFF112233u);

  borrowed = Image();
  // The detached copy no longer holds the keeper, so dropping the borrowed image released the last
  // reference.
  EXPECT_TRUE(alive.expired()) << "the last borrower let go";
  EXPECT_TRUE(Image::borrowing(nullptr, 3, 2, nullptr).empty());
}

TEST(Argb, IntensityWeights) {
  EXPECT_EQ(intensity(color32(255, 255, 255)), 255);
  EXPECT_EQ(intensity(color32(0, 0, 0)), 0);
  EXPECT_EQ(intensity(color32(255, 0, 0)), (61 * 255) >> 8);
  EXPECT_EQ(intensity(color32(0, 255, 0)), (174 * 255) >> 8);
  EXPECT_EQ(intensity(color32(0, 0, 255)), (21 * 255) >> 8);
  EXPECT_EQ(intensity(0x00FFFFFFu), 255);  // alpha is ignored
}
