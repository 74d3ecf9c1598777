// Placeholder bodies of the engine steps until they are written; a run saves
// the loaded bytes unchanged.
#include "PdfText.h"

bool TPdfText::IsWhiteSpace(unsigned char) { return false; }
bool TPdfText::IsDelimiter(unsigned char) { return false; }
int32_t TPdfText::ReadNumber(int32_t&) { return 0; }
std::string TPdfText::ReadToken(int32_t&) { return std::string(); }
void TPdfText::FindDictNumber(const std::string&, int32_t&, int32_t&) {}
ObjectKey TPdfText::FindObjectKey(int32_t) { return -1; }
bool TPdfText::ReadLastTrailer() { return true; }
void TPdfText::ScanForImages() {}
void TPdfText::AppendReplacementObjects() {}
void TPdfText::AppendXrefSection() {}
std::string TPdfText::ObjectKeyText(ObjectKey) { return std::string(); }
std::string TPdfText::ReplaceAll(const std::string& t, const std::string&, const std::string&) { return t; }
