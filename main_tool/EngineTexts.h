#pragma once

// Messages of the image-stripping engine, shown in boxes captioned
// settings::AppCaption.
namespace engine_texts {

inline constexpr const char* EncryptedText =
    "Veltrum cannot handle this file, because the file is secured/encrypted.";
inline constexpr const char* NoSizeText =
    "Veltrum cannot handle this file, because its last trailer has no /Size entry.";
inline constexpr const char* NoRootText =
    "Veltrum cannot handle this file, because its last trailer has no /Root entry.";

// Refusals of documents that cannot be read as PDF or whose damage cannot be
// repaired; "{file}" stands for the document's path.
inline constexpr const char* FilePlaceholder = "{file}";
inline constexpr const char* EmptyFileText =
    "Veltrum cannot handle the file \"{file}\", because it is empty.";
inline constexpr const char* NotPdfText =
    "Veltrum cannot handle the file \"{file}\", because it is not a PDF document: it has neither a PDF header "
    "nor a cross-reference section.";
inline constexpr const char* NoTrailerText =
    "Veltrum cannot handle the file \"{file}\", because its cross-reference section is damaged and no trailer "
    "dictionary was found to repair it.";
inline constexpr const char* DamagedNoRootText =
    "Veltrum cannot handle the file \"{file}\", because its cross-reference section is damaged and the document "
    "catalogue its trailer names was not found.";
inline constexpr const char* DamagedCompressedText =
    "Veltrum cannot handle the file \"{file}\", because its cross-reference section is damaged and it keeps "
    "objects in compressed object streams, which cannot be listed again without it.";
// Shown after the output is written, the count in front: " images could not be replaced".
inline constexpr const char* ImagesNotReplacedText = " images could not be replaced";

// Shown after the output is written when the small copy could not be made,
// the reason after it.
inline constexpr const char* CompactAsUpdateText = "The no-images version of \"{file}\" was written as an update: ";
inline constexpr const char* CompactRenamedText =
    "The no-images version of \"{file}\" was written with its images renamed in place: ";
inline constexpr const char* CompactReasonPrefix = "a small copy could not be made, because ";

// Template data files beside the executable, and the placeholder in them that
// stands for the transparent mode's extra object ("number generation").
inline constexpr const char* ImageTemplateFile = "otherimg.dat";
inline constexpr const char* TransparentImageTemplateFile = "othertimg.dat";
inline constexpr const char* MaskTemplateFile = "othertmsk.dat";
inline constexpr const char* ExtraObjectPlaceholder = "${EXTRAOBJNR}";

}  // namespace engine_texts
