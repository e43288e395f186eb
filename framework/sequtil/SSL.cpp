/*
 * Stores a receiver gain code in the protocol, refusing codes other than 0 and 1.
 */
#include "sequtil/SSL.h"

#include "protocol/MrProt.h"

NLS_STATUS fSSLSetRxGain(long lGainCode, MrProt* pMrProt, SeqLim*) {
  if (pMrProt == nullptr || (lGainCode != 0 && lGainCode != 1)) return mrfw::kSeqError;
  pMrProt->rxSpec().gain(lGainCode);
  return mrfw::kInternalSuccess;
}
