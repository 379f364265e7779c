// Point pairs held in a plain array rather than in the tracker context.
#pragma once

// A reference point (x, y) and its position (tx, ty) in the other frame.
struct ZRPointPair {
  float x;
  float y;
  float tx;
  float ty;

  bool operator==(const ZRPointPair&) const = default;
};
