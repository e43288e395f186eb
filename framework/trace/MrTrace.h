#pragma once
// MrTrace: the framework's trace object. Constructed with the source position and the function,
// it takes one text through doTraceStr. The stand-in hands each text to the trace capture.
#include <string>

class MrTrace {
public:
  MrTrace(const char* pszFile, int iLine, const char* pszCategory, const char* pszFunction);
  void doTraceStr(const char* pszText);

private:
  std::string m_sFile;
  int m_iLine;
  std::string m_sCategory;
  std::string m_sFunction;
};
