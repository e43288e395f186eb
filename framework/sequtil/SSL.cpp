#include "sequtil/SSL.h"

NLS_STATUS fSSLSetRxGain(long, MrProt*, SeqLim*) { return mrfw::kInternalSuccess; }
