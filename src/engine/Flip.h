// Mirroring a picture in place: FlipHorz left to right, FlipVert top to
// bottom. Both together turn the picture by 180 degrees.
#pragma once
#include "engine/Bitmap32.h"

void flipHorz(TBitmap32& bmp);
void flipVert(TBitmap32& bmp);
