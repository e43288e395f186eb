/*
 * Holds the saturation bands as plain value records in a bounded list. The list leaves index
 * checks to mrfw::CheckedList and adds its own upper limit on the length.
 */
#pragma once
// Regional saturation bands: up to 8 {position, normal, thickness, quick}.
#include "protocol/Slice.h"
#include "protocol/mrfw/CheckedList.h"

#include <algorithm>

class MrSatRegion {
public:
  const VectorPat& position() const { return m_position; }
  void position(const VectorPat& v) { m_position = v; }
  const VectorPat& normal() const { return m_normal; }
  void normal(const VectorPat& v) { m_normal = v; }
  double thickness() const { return m_thickness; } // mm
  void thickness(double v) { m_thickness = v; }
  bool quick() const { return m_quick; }
  void quick(bool v) { m_quick = v; }
  bool operator==(const MrSatRegion&) const = default;

private:
  VectorPat m_position{};
  VectorPat m_normal{0.0, 0.0, 1.0};
  double m_thickness = 50.0;
  bool m_quick = false;
};

// An index outside the list is counted and yields a spare band (mrfw::CheckedList).
class MrSatList {
public:
  static constexpr long kMaxRegions = 8;
  long size() const { return m_regions.size(); }
  // A request for 12 bands leaves 8 and a negative one leaves none, so read size() back after
  // setting it. Added bands have default values; shrinking drops bands from the end.
  void size(long n) { m_regions.resize(std::clamp(n, 0L, kMaxRegions)); }
  const MrSatRegion& operator[](long i) const { return m_regions.at(i); }
  // The reference points into a vector, so do not keep it across a call that changes the size.
  MrSatRegion& operator[](long i) { return m_regions.at(i); }
  auto begin() const { return m_regions.begin(); }
  auto end() const { return m_regions.end(); }
  // The spare band takes no part, so an earlier bad index cannot make two lists differ.
  bool operator==(const MrSatList& o) const { return m_regions == o.m_regions; }

private:
  mrfw::CheckedList<MrSatRegion> m_regions;
};
