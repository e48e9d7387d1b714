// Nearest-neighbour scaled copy of a rectangle of one picture onto a rectangle
// of another, replacing destination pixels (alpha included).
//
// With SW×SH the source and DW×DH the destination rectangle's size:
// equal sizes copy one to one; otherwise destination column DL+i takes source
// column trunc(SL + i·sx) with sx = SW/DW kept as a float and the sum taken in
// double (rows likewise with sy); a destination one pixel wide takes column
// (SL+SR-1) div 2, one pixel high row (ST+SB-1) div 2.
//
// An empty source or destination rectangle copies nothing. A source rectangle
// reaching outside the source picture throws OrvaneError("Source rectangle is
// invalid"). The destination rectangle may reach outside its picture: only the
// covered pixels are written, with the mapping of the whole rectangle. Source
// and destination may be the same picture.
#pragma once
#include "engine/Image.h"
#include "engine/Geometry.h"

void scaledCopyNearest(Image& dst, const Rect& dstRect, const Image& src, const Rect& srcRect);
