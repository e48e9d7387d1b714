/*
 * Holds a canvas's view size and its layer list, reports each change through changed(), and
 * composes the view's picture on demand. Without a drawing layer compose returns the picture
 * itself; otherwise it fills a view-sized buffer with the stretched picture and blends the drawing
 * layers over it in list order.
 */
#include "model/Canvas.h"

#include <algorithm>

#include "engine/DrawLayer.h"
#include "engine/ScaledCopy.h"

void Canvas::setViewSize(int32_t width, int32_t height) {
  // A negative size is stored as 0, so hasView stays false unless a followed view size is in use.
  viewWidth_ = std::max(width, 0);
  viewHeight_ = std::max(height, 0);
  changed();
}

std::shared_ptr<ImageLayer> Canvas::addLayer() {
  auto layer = std::make_shared<ImageLayer>();
  addLayer(layer);
  return layer;
}

void Canvas::addLayer(std::shared_ptr<ImageLayer> layer) {
  // A null layer is ignored and no change is reported.
  if (!layer) return;
  layers_.push_back(std::move(layer));
  changed();
}

bool Canvas::hasLayer(const ImageLayer* layer) const {
  return std::any_of(layers_.begin(), layers_.end(), [layer](const auto& l) { return l.get() == layer; });
}

bool Canvas::removeLayer(const ImageLayer* layer) {
  // Only the first entry holding this layer is removed.
  const auto it = std::find_if(layers_.begin(), layers_.end(), [layer](const auto& l) { return l.get() == layer; });
  if (it == layers_.end()) return false;
  layers_.erase(it);
  changed();
  return true;
}

void Canvas::clearLayers() {
  // Clearing an empty list reports no change.
  if (layers_.empty()) return;
  layers_.clear();
  changed();
}

const Image& Canvas::compose(Image& buffer, Argb background) const {
  const bool anyLayer = std::any_of(layers_.begin(), layers_.end(), [](const auto& l) { return l->draws(); });
  if (!anyLayer) return picture_;
  // Layers would draw but there is no view to place them in: an empty buffer is returned instead
  // of the bare picture.
  if (!hasView()) {
    buffer.setSize(0, 0);
    return buffer;
  }
  // setSize keeps the storage when the size is unchanged; every pixel is
  // overwritten below.
  buffer.setSize(viewWidth(), viewHeight());
  if (picture_.empty())
    buffer.clear(background);
  else
    scaledCopyNearest(buffer, buffer.boundsRect(), picture_, picture_.boundsRect());
  for (const auto& layer : layers_) {
    if (!layer->draws()) continue;
    drawLayer(buffer, layer->image, layer->position.x, layer->position.y, layer->angle, layer->blendMode,
              layer->opacity);
  }
  return buffer;
}
