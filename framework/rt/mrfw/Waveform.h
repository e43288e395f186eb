#pragma once
// Exact integrals of piecewise-linear gradient waveforms. Times in us, amplitudes in mT/m.
#include <algorithm>

namespace mrfw::rt {

// Integrals of one linear piece from (ta, ga) to (tb, gb), restricted to [t1, t2].
struct PieceIntegrals {
  double m0 = 0.0;    // integral of G
  double mt = 0.0;    // integral of G(t) t
  double m2 = 0.0;    // integral of G^2
};

inline PieceIntegrals integratePiece(double ta, double ga, double tb, double gb, double t1, double t2) {
  PieceIntegrals r;
  const double p = std::max(ta, t1), q = std::min(tb, t2);
  if (!(q > p) || !(tb > ta)) return r;
  const double slope = (gb - ga) / (tb - ta);
  const double gp = ga + slope * (p - ta), gq = ga + slope * (q - ta);
  const double len = q - p;
  r.m0 = 0.5 * (gp + gq) * len;
  r.mt = len / 6.0 * (gp * (2.0 * p + q) + gq * (p + 2.0 * q));
  r.m2 = len / 3.0 * (gp * gp + gp * gq + gq * gq);
  return r;
}

// A trapezoid starting at `start`: ramp-up u, flat top f, ramp-down d, amplitude a.
struct Trapezoid {
  double start = 0.0;
  double u = 0.0, f = 0.0, d = 0.0;
  double a = 0.0;

  double end() const { return start + u + f + d; }

  // Integrals over [t1, t2] (absolute times).
  PieceIntegrals integrate(double t1, double t2) const {
    const double t0 = start, tu = start + u, tf = tu + f, te = tf + d;
    PieceIntegrals s;
    for (const PieceIntegrals& p : {integratePiece(t0, 0.0, tu, a, t1, t2),
                                    integratePiece(tu, a, tf, a, t1, t2),
                                    integratePiece(tf, a, te, 0.0, t1, t2)}) {
      s.m0 += p.m0;
      s.mt += p.mt;
      s.m2 += p.m2;
    }
    return s;
  }
  double moment(double t1, double t2) const { return integrate(t1, t2).m0; }
  // Integral of G(t) (t - tRef) over [t1, t2].
  double firstMoment(double t1, double t2, double tRef) const {
    const PieceIntegrals p = integrate(t1, t2);
    return p.mt - tRef * p.m0;
  }

  // Value just left and just right of t (they differ only where a ramp has zero length).
  double valueLeft(double t) const { return value(t, true); }
  double valueRight(double t) const { return value(t, false); }

private:
  double value(double t, bool left) const {
    const double t0 = start, tu = start + u, tf = tu + f, te = tf + d;
    if (left ? t <= t0 : t < t0) return 0.0;
    if (left ? t > te : t >= te) return 0.0;
    if (left ? t <= tu : t < tu) return u > 0.0 ? a * (t - t0) / u : (left ? 0.0 : a);
    if (left ? t <= tf : t < tf) return a;
    return d > 0.0 ? a * (te - t) / d : (left ? a : 0.0);
  }
};

} // namespace mrfw::rt
