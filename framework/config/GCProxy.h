#pragma once
// Proxy of the gradient coil: constructible, without queries of its own (the coil's field of view
// is reached through AccMeasPerm).
class GCProxy {
public:
  GCProxy() = default;
};
