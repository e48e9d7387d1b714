// Mirroring a picture in place: flipHorz left to right, flipVert top to
// bottom. Both together turn the picture by 180 degrees.
#pragma once
#include "engine/Image.h"

void flipHorz(Image& bmp);
void flipVert(Image& bmp);
