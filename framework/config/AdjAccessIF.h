#pragma once
// The adjustment query of the directional-coupler test, answered from the configuration's adj.dico.
class MrProt;
class MeasNucleus;

class AdjDicoResult {
public:
  AdjDicoResult(int, int) {}

  double dGainVarFactor = 0.0;
  double dForwardRe = 0.0;
  double dForwardIm = 0.0;
  double dReflectedRe = 0.0;
  double dReflectedIm = 0.0;
};

class AdjAccessIF {
public:
  // Fills the result from the configuration; returns its validity (the result stays untouched when
  // the test is not valid).
  static bool getDicoTest(AdjDicoResult& result, const MrProt& prot, const MeasNucleus& nucleus);
};
