// Distances in the plane.
#pragma once

// The distance from point (px, py) to the segment from (ax, ay) to (bx, by), in single precision.
// A segment of length 0 is the point A.
float zrPointSegmentDistance(float px, float py, float ax, float ay, float bx, float by);
