#pragma once

// The Linux desktop's PDF viewer. Every Linux desktop records the user's
// choice for a type of file (xdg-mime answers it) and describes each program
// in a desktop entry; the viewer found there takes the place of the reader
// that Explorer's choice names on Windows: its command is recorded as
// "PdfReadCmd" under the same rules ("CustomPdfReadCmd" pins the stored one),
// and its print action, where its entry declares one, as "PdfPrintCmd".
// Veltrum's own entry is never taken for the viewer.
#include <optional>
#include <string>
#include <vector>

#include "common/ReaderPrint.h"

namespace desktop_viewer {

inline constexpr const char* PdfMimeType = "application/pdf";
// Veltrum's own desktop entry, and the program every entry of ours starts.
inline constexpr const char* OwnDesktopId = "veltrum.desktop";
inline constexpr const char* OwnProgramName = "veltrum";
// The action of an entry that prints its document ("[Desktop Action print]";
// letter case aside).
inline constexpr const char* PrintActionId = "print";
// CUPS prints what no viewer's action prints: "%2" is the printer of a print
// to a chosen printer.
inline constexpr const char* LinePrinterCommand = "lp \"%1\"";
inline constexpr const char* LinePrinterToCommand = "lp -d \"%2\" \"%1\"";

// Where the Linux warnings of the reader launch tell the user to choose.
inline constexpr const char* ChooseViewerText =
    "Choose a PDF viewer for your desktop (a PDF file's \"Open with\" in the file manager, or "
    "\"xdg-mime default VIEWER.desktop application/pdf\"), or store its command as \"PdfReadCmd\" in "
    "$XDG_CONFIG_HOME/veltrum/registry.reg.";
inline constexpr const char* LinePrinterFailedText =
    "Could not start \"lp\" to print the document: your PDF viewer's desktop entry has no print action, and "
    "CUPS's lp is missing (Debian package cups-client).";

struct Viewer {
    std::string id;            // its desktop file ID, "org.gnome.Evince.desktop"
    std::string file;          // where its desktop entry is
    std::string openCommand;   // in the settings' form, "%1" for the document
    std::string printCommand;  // its print action's command; empty when it declares none
};

// The folders whose "applications" folders hold desktop entries, the user's
// first: $XDG_DATA_HOME (~/.local/share), then each of $XDG_DATA_DIRS
// (/usr/local/share:/usr/share). Relative paths in the variables count not.
std::vector<std::string> DataFolders();

// The desktop entry of a desktop file ID: "applications/ID" in the first of
// folders that has it, a "-" of the ID also standing for a subfolder
// ("kde4-okular.desktop" is "applications/kde4/okular.desktop"). Empty when
// none has it, and for an ID that is no plain file name.
std::string FindDesktopFile(const std::string& id, const std::vector<std::string>& folders);

// Reads the desktop entry at file as a viewer. False when it cannot serve as
// one: no application, hidden, an Exec line that takes no document or cannot
// be kept (DesktopEntry.h), a program that is not installed, or Veltrum itself
// (its program named "veltrum" or ownProgram).
bool ReadViewer(const std::string& id, const std::string& file, const std::string& ownProgram, Viewer& viewer);

// The first of ids whose entry serves as a viewer.
std::optional<Viewer> FirstViewer(const std::vector<std::string>& ids, const std::vector<std::string>& folders,
                                  const std::string& ownProgram);

// The desktop file IDs in an answer of xdg-mime: separated by ";" or line
// breaks, each ending in ".desktop".
std::vector<std::string> ParseIds(const std::string& answer);

// The programs that the desktop's caches list for mimeType
// ("applications/mimeinfo.cache" in each of folders), in order, once each.
std::vector<std::string> CachedHandlers(const std::string& mimeType, const std::vector<std::string>& folders);

// Linux only from here on.

// The desktop's choice for PDF files, as "xdg-mime query default
// application/pdf" answers; empty when it answers nothing or is missing.
std::vector<std::string> DesktopDefaultIds();

// Records the desktop's PDF viewer in the settings as a Windows reader is
// recorded: "PdfReadCmd" (KeepReaderCommand) and the print commands
// (KeepPrintCommands). When the desktop's choice is Veltrum itself or none,
// the command stored while another viewer was the choice keeps serving; only
// when none is stored, the first other viewer the desktop lists for PDF files
// is recorded.
void RecordDesktopViewer();

// /print and /printto on Linux: the viewer's print action as recorded, else
// CUPS's lp (on the chosen printer for /printto). With wait, returns once the
// started program has ended. Shows a warning when nothing could be started.
// True when a print command was started.
bool PrintOnDesktop(const std::string& path, const PrintRequest& request, bool wait);

}  // namespace desktop_viewer
