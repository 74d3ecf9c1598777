#pragma once

// Messages of the image-stripping engine, shown in boxes captioned
// settings::AppCaption, and the refusal that carries one.
#include <string>

namespace engine_texts {

// Refusals of documents the run cannot handle; "%s" stands for the
// document's path, as in every message that names a file (FormatMessageText).
inline constexpr const char* FilePlaceholder = "%s";
inline constexpr const char* EncryptedText =
    "Veltrum cannot handle the file \"%s\", because the file is secured/encrypted.";
inline constexpr const char* NoRootText =
    "Veltrum cannot handle the file \"%s\", because its last trailer has no /Root entry.";
inline constexpr const char* EmptyFileText = "Veltrum cannot handle the file \"%s\", because it is empty.";
inline constexpr const char* NotPdfText =
    "Veltrum cannot handle the file \"%s\", because it is not a PDF document: it has neither a PDF header "
    "nor a cross-reference section.";
inline constexpr const char* NoTrailerText =
    "Veltrum cannot handle the file \"%s\", because its cross-reference section is damaged and no trailer "
    "dictionary was found to repair it.";
inline constexpr const char* DamagedNoRootText =
    "Veltrum cannot handle the file \"%s\", because its cross-reference section is damaged and the document "
    "catalogue its trailer names was not found.";
inline constexpr const char* DamagedCompressedText =
    "Veltrum cannot handle the file \"%s\", because its cross-reference section is damaged and it keeps "
    "objects in compressed object streams, which cannot be listed again without it.";
// Shown after the output is written, the count in front: " images could not be replaced".
inline constexpr const char* ImagesNotReplacedText = " images could not be replaced";
// Shown in the same box, the count in front, "%s" for the document's path:
// pages that draw a replaced picture and no text at all, and (nothing mode)
// pages whose recognized text only the update modes can show.
inline constexpr const char* PicturePagesText =
    " pages of \"%s\" are pictures without text: they are empty in the no-images version";
inline constexpr const char* HiddenTextPagesText = " pages hold text that only shows in the gray box modes";
// The same, update modes: pages that draw a replaced picture and whose
// content cannot be decoded (an image filter used for text, broken data).
inline constexpr const char* UnreadContentPagesText =
    " pages of \"%s\" may keep their text hidden: Veltrum could not read their content to show it";

// Shown after the output is written when the small copy could not be made,
// the reason after it.
inline constexpr const char* CompactAsUpdateText = "The no-images version of \"%s\" was written as an update: ";
inline constexpr const char* CompactRenamedText =
    "The no-images version of \"%s\" was written with its images renamed in place: ";
inline constexpr const char* CompactReasonPrefix = "a small copy could not be made, because ";
// The reason where a kept object's bytes cannot be told apart: the object's
// number in front.
inline constexpr const char* CompactUnlocatedPrefix = "the end of object ";
inline constexpr const char* CompactUnlocatedText =
    " was found neither where its /Length says nor at an \"endstream\" or \"endobj\" before the next object.";

}  // namespace engine_texts

// An engine step's refusal of the document: the text Run shows in an error
// box before it ends the run.
struct Refusal {
    std::string text;
};
