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
// An encrypted document that neither the empty user password nor the empty
// owner password opens.
inline constexpr const char* PasswordText =
    "Veltrum cannot handle the file \"%s\", because a password is needed to open it.";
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
// Warnings about pages, shown in the same box: "%p" stands for the pages
// ("2, 5-7": ascending, runs joined by an en dash), "%s" for the
// document's path; one text for a single page, one for several.
inline constexpr const char* PagesPlaceholder = "%p";
inline constexpr const char* PageRangeDash = "\xE2\x80\x93";  // an en dash, in UTF-8 as every text
struct PageWarning {
    const char* one;
    const char* several;
};
// Pages that draw a replaced picture and no text at all.
inline constexpr PageWarning PicturePagesText = {
    "Page %p of \"%s\" is a picture without text: it is empty in the no-images version",
    "Pages %p of \"%s\" are pictures without text: they are empty in the no-images version"};
// Nothing mode: pages whose recognized text only the update modes can show.
inline constexpr PageWarning HiddenTextPagesText = {
    "Page %p of \"%s\" holds text that only shows in the gray box modes",
    "Pages %p of \"%s\" hold text that only shows in the gray box modes"};
// Update modes: pages that draw a replaced picture and whose content cannot
// be decoded (an image filter used for text, broken data).
inline constexpr PageWarning UnreadContentPagesText = {
    "Page %p of \"%s\" may keep its text hidden: Veltrum could not read its content to show it",
    "Pages %p of \"%s\" may keep their text hidden: Veltrum could not read their content to show it"};
// Nothing mode: pages that draw pictures written inside their content, which
// only the update modes replace; "%n" stands for how many ("3 pictures").
inline constexpr const char* CountPlaceholder = "%n";
inline constexpr PageWarning InlinePicturesText = {
    "Page %p of \"%s\" keeps %n written inside its content: only the gray box modes replace such pictures",
    "Pages %p of \"%s\" keep %n written inside their content: only the gray box modes replace such pictures"};
inline constexpr PageWarning PictureCountText = {"1 picture", "%n pictures"};
// Simple gray box: pages where a picture drawn over text must keep its box,
// as the same form draws it elsewhere without text beneath.
inline constexpr PageWarning BoxOverTextPagesText = {
    "Page %p of \"%s\" keeps a gray box over its text: the form that draws the picture also draws it where no "
    "text lies beneath",
    "Pages %p of \"%s\" keep a gray box over their text: the form that draws the picture also draws it where no "
    "text lies beneath"};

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
// box before it ends the run, and what kind of refusal it is.
struct Refusal {
    enum Kind {
        Plain,           // a viewing run can only offer the original
        PasswordNeeded,  // the nothing mode still converts it: the names it renames are never encrypted
    };
    std::string text;
    Kind kind = Plain;
};
