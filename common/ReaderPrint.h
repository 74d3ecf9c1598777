#pragma once

// Printing through the user's PDF reader. Explorer prints a document by
// running the "print" or "printto" verb of its class; once Veltrum's own class
// is the choice for ".pdf" those verbs start veltrum, which hands the document
// to the print commands of the reader it replaced. They are learnt from that
// reader's class whenever its open command is, and kept in the settings key
// beside "PdfReadCmd".
#include <string>
#include <vector>

// What "/print" and "/printto" asked for: a print on the default printer, or on
// the printer, driver and port that Explorer's "printto" passes ("%2" to "%4").
struct PrintRequest {
    bool Wanted = false;
    bool ToPrinter = false;
    std::string Printer;
    std::string Driver;
    std::string Port;
};

// Stores the "print" and "printto" commands of the class (or application)
// progId as "PdfPrintCmd" and "PdfPrintToCmd", under the rules that keep
// "PdfReadCmd": only while progId is another reader with an open command,
// and never while "CustomPdfReadCmd" pins the reader. A verb the class lacks
// is stored empty, so that no earlier reader's command outlives its reader.
// Called wherever the reader's open command is recorded for later.
void RefreshPdfPrintCmds(const std::string& progId);

// Stores print and printTo as RefreshPdfPrintCmds stores a class's verbs, for
// a reader found another way (the Linux desktop's viewer); nothing while
// "CustomPdfReadCmd" pins the reader.
void KeepPrintCommands(const std::string& print, const std::string& printTo);

// The stored command for a print (printTo false) or a print to a chosen
// printer; empty when none is known.
std::string StoredPdfPrintCmd(bool printTo);

// command with "%1", "%2"... replaced by values[0], values[1]... in one pass:
// a value that holds a placeholder itself stays as it is. "%" followed by a
// digit without a value is left alone.
std::string FillPlaceholders(const std::string& command, const std::vector<std::string>& values);

// The Linux launch of a print command: the command split into arguments,
// then path (and the printer, driver and port of a print to a chosen printer)
// filled into every argument after the program. No shell sees the result, so
// no file or printer name can change what runs.
std::vector<std::string> PrintArguments(const std::string& command, const std::string& path,
                                        const PrintRequest& request);

// The program's file name in a command line ("reader.exe" of
// "\"C:\\Reader\\reader.exe\" /p \"%1\""), for messages.
std::string ProgramNameOf(const std::string& command);

// Hands path to the reader's print command; with wait, returns when the
// started process has ended. Shows a warning when no reader is known, when the
// reader has no print command (naming the reader), or when it cannot be
// started. True when a print command was started.
bool PrintInReader(const std::string& path, const PrintRequest& request, bool wait);
