#pragma once
// The sequence linked into a measurement-computer program (its real-time object): the entry
// points it defines and its factory. The references are weak, so those the object does not define
// stay null. Include in one source file of the program only.
#include "seqif/EntryPoints.h"

#pragma weak fSEQInit
#pragma weak fSEQPrep
#pragma weak fSEQCheck
#pragma weak fSEQRun
#pragma weak fSEQReceive
#pragma weak fSEQCreateInstance

namespace mrfw::tools {

inline mrfw::SeqEntryPoints linkedEntryPoints() {
  mrfw::SeqEntryPoints entries;
  entries.init = fSEQInit;
  entries.prep = fSEQPrep;
  entries.check = fSEQCheck;
  entries.run = fSEQRun;
  entries.receive = fSEQReceive;
  return entries;
}

// The factory of a class-style sequence, or null.
inline mrfw::SeqCreateInstanceFn linkedFactory() {
  return fSEQCreateInstance != nullptr ? &fSEQCreateInstance : nullptr;
}

} // namespace mrfw::tools
