#pragma once

// The PDF reader as the user sees and picks it in the configuration window:
// its name, the programs registered for ".pdf" to choose from, and the pinned
// command ("PdfReadCmd" with "CustomPdfReadCmd" = 1) that a choice stores.
#include <string>
#include <vector>

namespace reader_choice {

struct Candidate {
    std::string name;     // what the user sees (ReaderName)
    std::string command;  // the command line, "%1" for the document
};

// The program a command line starts: the quoted first part, or the text up to
// the first blank (up to ".exe " when the unquoted path has blanks).
std::string ProgramOfCommand(const std::string& command);

// The reader's name for the user: the program's file description, else its
// file name; empty for an empty command.
std::string ReaderName(const std::string& command);

// The command the main tool would use now, as it would find it (no writes
// beyond those GetPdfReadCmd makes); empty when none is known.
std::string CurrentCommand();

// True when "CustomPdfReadCmd" pins the stored command.
bool Pinned();

// The programs registered for ".pdf" other than ours: the classes of
// OpenWithProgids and the applications of OpenWithList (current user's and
// classes root), each with the command of its default verb. One entry per
// command, in that order.
std::vector<Candidate> RegisteredReaders();

// The command that starts program on the document.
std::string CommandForProgram(const std::string& program);

// Stores command as "PdfReadCmd" and sets "CustomPdfReadCmd" to 1.
void Pin(const std::string& command);

// Sets "CustomPdfReadCmd" to 0: the Windows choice decides again.
void Unpin();

}  // namespace reader_choice
