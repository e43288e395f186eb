/*
 * Copies the source position, category and function at construction, null strings becoming empty,
 * so that doTraceStr can later pack them with its text into one entry for the newest live capture.
 */
#include "trace/MrTrace.h"

#include "trace/mrfw/TraceCapture.h"

MrTrace::MrTrace(const char* pszFile, int iLine, const char* pszCategory, const char* pszFunction)
    : m_sFile(pszFile ? pszFile : ""), m_iLine(iLine), m_sCategory(pszCategory ? pszCategory : ""),
      m_sFunction(pszFunction ? pszFunction : "") {}

void MrTrace::doTraceStr(const char* pszText) {
  mrfw::trace::Entry entry;
  entry.sink = mrfw::trace::Sink::MrTrace;
  entry.text = pszText ? pszText : "";
  entry.file = m_sFile;
  entry.line = m_iLine;
  entry.function = m_sFunction;
  entry.category = m_sCategory;
  mrfw::trace::record(std::move(entry));
}
