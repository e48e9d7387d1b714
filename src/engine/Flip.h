// Mirroring a picture in place: FlipHorz left to right, FlipVert top to
// bottom. Both together turn the picture by 180 degrees.
#pragma once
#include "engine/Image.h"

void flipHorz(Image& bmp);
void flipVert(Image& bmp);
