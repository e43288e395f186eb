/*
 * Defaults the protocol's constructor and forwards the bandwidth array from the receive section,
 * ignoring the argument.
 */
#include "protocol/MrProt.h"

MrProt::MrProt() = default;

MrProtStaticArray<double, 16>& MrProt::bandWidthPerPixel(double) { return m_rxSpec.bandWidthPerPixel(); }

const MrProtStaticArray<double, 16>& MrProt::bandWidthPerPixel(double) const {
  return m_rxSpec.bandWidthPerPixel();
}
