// The run object's diagnostics ("/diag"): the user's PDF reader as the program
// finds it.
#include "run/PdfText.h"

#include "common/Pdf_util.h"
#include "common/Settings.h"

#ifndef _WIN32
#include "common/DesktopViewer.h"
#endif

// "/diag": reports the user's PDF handler and reader command to the log hook.
// Its lasting effect is that of GetPdfReadCmd: "PdfReadCmd" is refreshed,
// and the print commands beside it.
void TPdfText::RunDiagnostics() {
    Log("Diagnostics");
    std::string progId = GetPdfProgId();
#ifndef _WIN32
    // Linux records no Explorer choice: the desktop's PDF viewer is recorded
    // in its place, and the stored command serves.
    if (progId.empty()) {
        desktop_viewer::RecordDesktopViewer();
        progId = settings::OwnProgId;
    }
#endif
    Log("PDF Prog.ID: " + progId);
    if (!progId.empty()) Log("PDF cmd: " + GetPdfReadCmd(progId));
    // The reader's print commands are kept for later as its command is.
    RefreshPdfPrintCmds(progId);
}
