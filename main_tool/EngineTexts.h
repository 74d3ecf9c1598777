#pragma once

// Messages of the image-stripping engine, shown in boxes captioned
// settings::AppCaption.
namespace engine_texts {

inline constexpr const char* EncryptedText =
    "Veltrum cannot handle this file, because the file is secured/encrypted.";
inline constexpr const char* NoSectionText =
    "Veltrum cannot handle this file, because the cross-reference section that its last startxref names "
    "cannot be found.";
inline constexpr const char* NoSizeText =
    "Veltrum cannot handle this file, because its last trailer has no /Size entry.";
inline constexpr const char* NoRootText =
    "Veltrum cannot handle this file, because its last trailer has no /Root entry.";

// Template data files beside the executable, and the placeholder in them that
// stands for the transparent mode's extra object ("number generation").
inline constexpr const char* ImageTemplateFile = "otherimg.dat";
inline constexpr const char* TransparentImageTemplateFile = "othertimg.dat";
inline constexpr const char* MaskTemplateFile = "othertmsk.dat";
inline constexpr const char* ExtraObjectPlaceholder = "${EXTRAOBJNR}";

}  // namespace engine_texts
