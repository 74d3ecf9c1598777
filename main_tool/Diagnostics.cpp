#include "PdfText.h"

// Placeholder until the reader integration is written.
void TPdfText::RunDiagnostics() {}
