// What one view shows: a picture stretched over the view's client area, and
// layers placed over it in view pixels. The areas keep their rectangles in the
// view's pixels and in the picture's, so a canvas knows both sizes; it does
// not know the view itself. The frame pipeline owns the two canvases of the
// workspace (the camera picture and the composition) and the views only
// display them.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Image.h"
#include "model/ImageLayer.h"

class Canvas {
 public:
  Image& picture() { return picture_; }
  const Image& picture() const { return picture_; }

  // The client size of the view that shows this canvas: the size set, or the
  // live size of the view when a view follows the canvas (a widget that is
  // moved elsewhere or resized while hidden tells nobody at once).
  int32_t viewWidth() const { return viewSize_ ? viewSize_().x : viewWidth_; }
  int32_t viewHeight() const { return viewSize_ ? viewSize_().y : viewHeight_; }
  bool hasView() const { return viewWidth() > 0 && viewHeight() > 0; }
  void setViewSize(int32_t width, int32_t height);
  void followViewSize(std::function<Point()> size) { viewSize_ = std::move(size); }

  // Layers, blended first to last over the picture. Shared: an area that owns
  // a layer keeps it usable when the canvas drops all of them (a new picture
  // size); it is only no longer blended until the area puts it back.
  std::shared_ptr<ImageLayer> addLayer();
  void addLayer(std::shared_ptr<ImageLayer> layer);
  bool hasLayer(const ImageLayer* layer) const;
  bool removeLayer(const ImageLayer* layer);
  void clearLayers();
  int layerCount() const { return static_cast<int>(layers_.size()); }
  const std::shared_ptr<ImageLayer>& layer(int i) const { return layers_.at(static_cast<size_t>(i)); }

  // The picture as the view shows it. Without a layer that draws, the picture
  // itself (the view stretches it); otherwise the picture stretched (nearest)
  // to the view's size with the layers blended over it, in `buffer`. Without a
  // picture the layers are blended over `background`.
  const Image& compose(Image& buffer, Argb background) const;

  // Told when a layer was added, removed or changed, so whoever composes
  // knows the composition is stale.
  std::function<void()> onChange;
  void changed() const {
    if (onChange) onChange();
  }

 private:
  Image picture_;
  int32_t viewWidth_ = 0;
  int32_t viewHeight_ = 0;
  std::function<Point()> viewSize_;
  std::vector<std::shared_ptr<ImageLayer>> layers_;
};
