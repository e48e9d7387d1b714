// The mask step of the area transfer: the layer takes the mask's size, then
// every layer pixel's alpha becomes the intensity of the mask pixel at the
// same place; red, green and blue stay. White masks to 255, black to 0.
#pragma once
#include "engine/Image.h"

void applyMaskAlpha(Image& layer, const Image& mask);
