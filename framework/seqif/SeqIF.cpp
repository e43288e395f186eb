/*
 * Successful do-nothing bodies for the optional operations, so a sequence overrides just those it
 * needs.
 */
#include "seqif/SeqIF.h"

NLSStatus SeqIF::receive(SeqLim*, SeqExpo*, SEQData&) { return NLSStatus(mrfw::kInternalSuccess); }
NLSStatus SeqIF::deliver(SeqLim*, SeqExpo*, SEQData&) { return NLSStatus(mrfw::kInternalSuccess); }
NLSStatus SeqIF::convProt(const MrProt&, MrProt&) { return NLSStatus(mrfw::kInternalSuccess); }
