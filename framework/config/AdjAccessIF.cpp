#include "config/AdjAccessIF.h"

#include "config/System.h"

bool AdjAccessIF::getDicoTest(AdjDicoResult& result, const MrProt&, const MeasNucleus&) {
  const mrfw::cfg::Dico& d = mrfw::cfg::system().adj.dico;
  if (!d.valid) return false;
  result.dGainVarFactor = d.gainVar;
  result.dForwardRe = d.fwdRe;
  result.dForwardIm = d.fwdIm;
  result.dReflectedRe = d.reflRe;
  result.dReflectedIm = d.reflIm;
  return true;
}
