#pragma once

// Registry names shared by both programs: written once here, used from here.
namespace settings {

inline constexpr const char* SettingsKey = "Software\\Quorrel Software\\veltrum";
inline constexpr const char* LegacySettingsKey = "Software\\Tamsel Software\\veltrum";

inline constexpr const char* ReplaceObjectValue = "ReplaceObject";
inline constexpr const char* PdfReadCmdValue = "PdfReadCmd";
inline constexpr const char* CustomPdfReadCmdValue = "CustomPdfReadCmd";
// The reader's commands for Explorer's "print" and "printto" verbs, learnt
// with "PdfReadCmd".
inline constexpr const char* PdfPrintCmdValue = "PdfPrintCmd";
inline constexpr const char* PdfPrintToCmdValue = "PdfPrintToCmd";

inline constexpr const char* ReplaceGrayBoxText = "graybox";
inline constexpr const char* ReplaceNoneText = "none";
inline constexpr const char* ReplaceTransparentGrayBoxText = "tgraybox";

// Whether the output is the small copy that leaves the pictures' data out
// (the main tool's /compact); absent means no.
inline constexpr const char* CompactOutputValue = "CompactOutput";
inline constexpr const char* YesText = "yes";
inline constexpr const char* NoText = "no";

inline constexpr const char* OwnProgId = "veltrum.pdfdoc";
inline constexpr const char* OwnExeName = "veltrum.exe";
inline constexpr const char* OwnMainVerb = "veltrum_main";
inline constexpr const char* ShellKeyPath = "SOFTWARE\\Classes\\veltrum.pdfdoc\\shell";

// Explorer's record of the current user's choice for ".pdf" (current user's hive).
inline constexpr const char* PdfUserChoiceKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.pdf\\UserChoice";
inline constexpr const char* PdfFileExtsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.pdf";
inline constexpr const char* ProgidValue = "Progid";
// The classic registration of ".pdf" (its default value names the class).
inline constexpr const char* PdfClassKey = "Software\\Classes\\.pdf";
inline constexpr const char* ApplicationValue = "Application";

// File-type classes (classes root): a class's verbs and their command lines.
inline constexpr const char* ExeSuffix = ".exe";
inline constexpr const char* ApplicationsFolder = "Applications\\";
inline constexpr const char* ShellPathPiece = "\\Shell";
inline constexpr const char* CommandPathPiece = "\\command";
inline constexpr const char* OpenVerb = "open";
inline constexpr const char* DocumentPlaceholder = "%1";
// Explorer's standard verbs for printing a document: "print" on the default
// printer, "printto" on a chosen one ("%2" printer, "%3" driver, "%4" port).
inline constexpr const char* PrintVerb = "print";
inline constexpr const char* PrintToVerb = "printto";

// Warnings of the reader launch.
inline constexpr const char* NoReaderCommandText = "Could not deduce command to start PDF reader";
inline constexpr const char* ReaderStartFailedText = "Failed to start PDF reader";
// What both warnings add below their text: the command, or that none is
// recorded, and where the reader is chosen.
inline constexpr const char* ReaderCommandPrefix = "Command: ";
inline constexpr const char* NoReaderRecordedText = "No command of a PDF reader is recorded.";
inline constexpr const char* ChooseReaderText =
    "Choose your PDF reader in Veltrum Configuration (Start menu): \"PDF reader\", \"Change…\".";
// Warnings of a print through the reader; "%s" is the reader's program name.
inline constexpr const char* NoPrintCommandText =
    "Your PDF reader \"%s\" has no registered print command, so Veltrum cannot print with it. "
    "Open the document and print it from the reader.";
inline constexpr const char* NoPrintToCommandText =
    "Your PDF reader \"%s\" has no registered command for printing to a chosen printer, so Veltrum "
    "cannot print with it. Open the document and print it from the reader.";

// Caption of the main tool's message boxes.
inline constexpr const char* AppCaption = "Veltrum";

// The configuration program: its window title, its texts and the verbs it
// writes under ShellKeyPath (local machine's hive).
inline constexpr const char* ConfigCaption = "Veltrum - Configuration";
inline constexpr const char* RedirectVerb = "veltrum_redirect";
inline constexpr const char* CreateVerb = "veltrum_create";
inline constexpr const char* PrintNoImgVerb = "veltrum_print";
// Every verb written gets this value: see WriteVerbSelectionModel.
inline constexpr const char* MultiSelectModelValue = "MultiSelectModel";
inline constexpr const char* MultiSelectPlayer = "Player";
// The system's page for choosing default apps. RegisteredAppName is the name
// the installation writes under RegisteredApplications.
inline constexpr const char* DefaultAppsUri = "ms-settings:defaultapps";
inline constexpr const char* RegisteredAppName = "Veltrum";
inline constexpr const char* ControlPanelProgram = "control.exe";
inline constexpr const char* SetAssociationsParameters = "/name Microsoft.DefaultPrograms /page pageFileAssoc";
// The caption ends in an ellipsis (U+2026, in UTF-8): the button opens a place
// where the user still has to choose.
inline constexpr const char* ChooseDefaultCaption = "Choose as default\xE2\x80\xA6";
inline constexpr const char* CommandKey = "command";
inline constexpr const char* IsDefHandlerText = "Veltrum is currently the default handler for PDF files.";
inline constexpr const char* NotDefHandlerText = "Veltrum is currently not the default handler for PDF files.";
inline constexpr const char* DefaultActionLabel = "Default action:";
inline constexpr const char* ActionLabel = "Action:";
inline constexpr const char* FailedSavingText = "Failed saving settings";
inline constexpr const char* HelpFileName = "veltrum.chm";

}  // namespace settings
