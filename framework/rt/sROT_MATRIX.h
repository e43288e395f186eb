#pragma once
// Rotation of an event block: physical = dMat x logical. Rows x = sagittal, y = coronal,
// z = transverse; columns phase, read, slice.
struct sROT_MATRIX {
  double dMat[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
};
