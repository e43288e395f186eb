#pragma once
// Slices of the protocol: Slice (position, normal, thickness, fields of view, in-plane rotation)
// and the slice series (anatomical order, with the chronological order given by the order mode).
#include "common/SEQEnums.h"
#include "protocol/mrfw/CheckedList.h"


// A vector in patient coordinates (sagittal, coronal, transverse), mm or unit vector.
struct VectorPat {
  double dSag = 0.0;
  double dCor = 0.0;
  double dTra = 0.0;
  double sag() const { return dSag; }
  double cor() const { return dCor; }
  double tra() const { return dTra; }
  void sag(double v) { dSag = v; }
  void cor(double v) { dCor = v; }
  void tra(double v) { dTra = v; }
  bool operator==(const VectorPat&) const = default;
};

class Slice {
public:
  const VectorPat& position() const { return m_position; }
  void position(const VectorPat& v) { m_position = v; }
  void position(double sag, double cor, double tra) { m_position = {sag, cor, tra}; }
  const VectorPat& normal() const { return m_normal; }
  void normal(const VectorPat& v) { m_normal = v; }
  void normal(double sag, double cor, double tra) { m_normal = {sag, cor, tra}; }
  double thickness() const { return m_thickness; }           // mm
  void thickness(double v) { m_thickness = v; }
  double readoutFOV() const { return m_readoutFOV; }         // mm
  void readoutFOV(double v) { m_readoutFOV = v; }
  double phaseFOV() const { return m_phaseFOV; }             // mm
  void phaseFOV(double v) { m_phaseFOV = v; }
  double inPlaneRotation() const { return m_inPlaneRotation; } // radians
  void inPlaneRotation(double v) { m_inPlaneRotation = v; }
  bool operator==(const Slice&) const = default;

private:
  VectorPat m_position{};
  VectorPat m_normal{0.0, 0.0, 1.0};
  double m_thickness = 5.0;
  double m_readoutFOV = 256.0;
  double m_phaseFOV = 256.0;
  double m_inPlaneRotation = 0.0;
};

// The slice series. aAt(i) is the i-th slice in anatomical (stored) order; chronological(i) the
// i-th slice measured: ascending keeps the stored order, descending reverses it, interleaved
// measures the even positions first, then the odd ones. An index outside the series is counted
// and yields a spare copy of the first slice (mrfw::CheckedList).
class SliceSeries {
public:
  SliceSeries() : m_slices(1) {}

  long size() const { return m_slices.size(); }
  void size(long n) { m_slices.resize(n); } // new slices are default slices
  void resize(long n) { m_slices.resize(n); }

  const Slice& aAt(long i) const { return m_slices.at(i); }
  Slice& aAt(long i) { return m_slices.at(i); }
  const Slice& front() const { return aAt(0); }
  Slice& front() { return aAt(0); }
  const Slice& chronological(long i) const { return aAt(chronologicalIndex(i)); }
  Slice& chronological(long i) { return aAt(chronologicalIndex(i)); }
  // Anatomical position of the i-th measured slice.
  long chronologicalIndex(long i) const;

  SEQ::SliceOrderMode mode() const { return m_mode; }
  void mode(long m) { m_mode = static_cast<SEQ::SliceOrderMode>(m); }
  bool isInterleaved() const { return m_mode == SEQ::SO_MODE_INTERLEAVED; }
  bool isAscending() const { return m_mode == SEQ::SO_MODE_ASCENDING; }
  bool isDescending() const { return m_mode == SEQ::SO_MODE_DESCENDING; }

  // Iteration in anatomical order; index() gives the slice's position in the series.
  template <typename S, typename Ref> class Iter {
  public:
    Iter(S* s, long i) : m_s(s), m_i(i) {}
    Ref operator*() const { return m_s->aAt(m_i); }
    auto* operator->() const { return &m_s->aAt(m_i); }
    Iter& operator++() { ++m_i; return *this; }
    long index() const { return m_i; }
    bool operator==(const Iter& o) const { return m_i == o.m_i; }
    bool operator!=(const Iter& o) const { return m_i != o.m_i; }
  private:
    S* m_s;
    long m_i;
  };
  using iterator = Iter<SliceSeries, Slice&>;
  using const_iterator = Iter<const SliceSeries, const Slice&>;
  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size()}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  bool operator==(const SliceSeries& o) const { return m_slices == o.m_slices && m_mode == o.m_mode; }

private:
  mrfw::CheckedList<Slice> m_slices;
  SEQ::SliceOrderMode m_mode = SEQ::SO_MODE_INTERLEAVED;
};
