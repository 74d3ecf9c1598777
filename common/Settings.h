#pragma once

// Registry names shared by both programs: written once here, used from here.
namespace settings {

inline constexpr const char* SettingsKey = "Software\\Quorrel Software\\veltrum";
inline constexpr const char* LegacySettingsKey = "Software\\Tamsel Software\\veltrum";

inline constexpr const char* ReplaceObjectValue = "ReplaceObject";
inline constexpr const char* PdfReadCmdValue = "PdfReadCmd";
inline constexpr const char* CustomPdfReadCmdValue = "CustomPdfReadCmd";

inline constexpr const char* ReplaceGrayBoxText = "graybox";
inline constexpr const char* ReplaceNoneText = "none";
inline constexpr const char* ReplaceTransparentGrayBoxText = "tgraybox";

inline constexpr const char* OwnProgId = "veltrum.pdfdoc";
inline constexpr const char* OwnExeName = "veltrum.exe";
inline constexpr const char* OwnMainVerb = "veltrum_main";
inline constexpr const char* ShellKeyPath = "SOFTWARE\\Classes\\veltrum.pdfdoc\\shell";

// Caption of the main tool's message boxes.
inline constexpr const char* AppCaption = "Veltrum";

}  // namespace settings
