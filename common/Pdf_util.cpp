#include "Pdf_util.h"

// Placeholder until the reader integration is written.
std::string GetPdfProgId() { return std::string(); }
std::string GetPdfReadCmd(const std::string&) { return std::string(); }
void OpenInReader(const std::string&, bool) {}
