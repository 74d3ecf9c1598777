#include "run/PdfText.h"

#include "common/Pdf_util.h"

// "/diag": reports the user's PDF handler and reader command to the log hook.
// Its lasting effect is that of GetPdfReadCmd: "PdfReadCmd" is refreshed,
// and the print commands beside it.
void TPdfText::RunDiagnostics() {
    Log("Diagnostics");
    std::string progId = GetPdfProgId();
    Log("PDF Prog.ID: " + progId);
    if (!progId.empty()) Log("PDF cmd: " + GetPdfReadCmd(progId));
    // The reader's print commands are kept for later as its command is.
    RefreshPdfPrintCmds(progId);
}
