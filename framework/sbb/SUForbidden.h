#pragma once
// Forbidden TR intervals (acoustic resonances of the gradient system). init selects tables of the
// configuration by id: id 1 is grad.forbiddenTR_ms. Intervals are {low, high} in milliseconds, kept
// in the order of the tables and of their entries.
#include <cstddef>
#include <vector>

class SUForbidden {
public:
  struct Interval {
    double low_ms = 0.0;
    double high_ms = 0.0;
  };

  SUForbidden() = default;

  // Replaces the list by the tables of the ids. False for a null list with n > 0 or an unknown id
  // (the list then holds the tables before that id).
  bool init(long* plIds, long lCount, long lSequenceType);

  long getNumberOfIntervals() const { return static_cast<long>(m_aIntervals.size()); }
  // Bounds of interval i in stored order; 0.0 for an index outside the list.
  double getLowerLimit_ms(long i) const;
  double getUpperLimit_ms(long i) const;
  // True when low < tr < high for some interval (tr in us).
  bool isForbidden(long lTR_us) const;

  // Test access: replaces the table of an id (ids other than 1 start empty and unknown).
  static void mrfw_setTable(long lId, const std::vector<Interval>& aIntervals);

private:
  std::vector<Interval> m_aIntervals;
};
