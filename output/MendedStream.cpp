// Mended streams: the one place that rewrites a stream's /Length.
#include "output/MendedStream.h"

#include "platform/Convert.h"

std::string MendedStreamHead(syntax::DocumentBytes& bytes, const MisfitStream& stream) {
    const std::string length = conv::IntToStr(stream.dataEnd - stream.dataStart);
    int32_t valueStart = syntax::FindKey(bytes, stream.dictStart, "Length", stream.dictEnd);
    int32_t valueEnd = valueStart;
    std::string lengthText;
    if (valueStart < 0) {
        // Just past the "<<"; start and end are equal, so the final splice drops no bytes and only
        // inserts the new key.
        valueStart = valueEnd = stream.dictStart + 2;
        lengthText = "/Length " + length + " ";
    } else {
        syntax::SkipWhiteSpace(bytes, valueStart, true);
        valueEnd = valueStart;
        // Tried before a plain value, so that "12 0 R" is replaced whole, with no "0 R" left
        // behind the new number.
        if (syntax::ReadReference(bytes, valueEnd).empty()) {
            valueEnd = valueStart;
            if (!syntax::SkipObject(bytes, valueEnd, stream.dictEnd)) valueEnd = valueStart;
        }
        lengthText = length;
    }
    // With 500 data bytes, "/Length 12 0 R" becomes "/Length 500".
    return bytes.Text(stream.header, valueStart) + lengthText + bytes.Text(valueEnd, stream.dataStart);
}
