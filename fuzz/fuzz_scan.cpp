// The scanning primitives and the image scan on their own, side by side with
// the plain model of Reference.h. The first 8 bytes choose the parameters,
// the rest is the document:
//   bytes 0-1  how much of the document is loaded from a file; the rest is
//              appended, so runs of bytes cross the buffer's two blocks
//   bytes 2-3  the offset for ReadNumber, ReadToken and FindDictNumber
//   byte  4    the key FindDictNumber looks for
//   byte  5    the scan's mode (bit 0: nothing); with bit 1 every second
//              object header counts as an older revision's
//   bytes 6-7  the offset for FindObjectKey
// Offsets run from -1 to one past the end of the document. Every operation
// must give what the model gives: result, offset, error message and trace
// lines, and the reading operations must leave the buffer as it was. The scan
// takes as object headers every "n g obj" that begins a token.
// The lexer the product reads with is held to itself: its tokens and skipped
// objects are the same whether it reads the buffer (in runs that end where
// the loaded part does) or the same bytes in memory; the content stream's
// tokens follow each other within the bytes; objects, dictionaries and the
// filter chain read any bytes without fault.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/ObjectWalk.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Reference.h"
#include "platform/Exception.h"
#include "run/ImageDecisions.h"
#include "run/PdfText.h"
#include "syntax/Dictionary.h"
#include "syntax/Filters.h"
#include "syntax/Lexer.h"
#include "syntax/Object.h"

namespace {

const char* const Keys[] = {"Size", "Root", "Encrypt", "Info", "ID", "Prev", "XRef", ""};

int32_t Offset(const uint8_t* p, std::size_t documentSize) {
    return static_cast<int32_t>((p[0] | p[1] << 8) % (documentSize + 3)) - 1;
}

// What an operation gave, as text: its result and offset, or its error.
std::string Outcome(const std::function<std::string()>& operation) {
    try {
        return operation();
    } catch (const Exception& e) {
        return "error: " + e.Message();
    }
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

// Each operation from offset at, as "result @offset".
template <class Scanner>
std::string NumberAt(Scanner& s, int32_t at) {
    int32_t value = s.ReadNumber(at);
    return std::to_string(value) + " @" + std::to_string(at);
}

template <class Scanner>
std::string TokenAt(Scanner& s, int32_t at) {
    std::string token = s.ReadToken(at);
    return "'" + token + "' @" + std::to_string(at);
}

template <class Scanner>
std::string DictNumberAt(Scanner& s, const std::string& key, int32_t at) {
    int32_t value = -7;  // kept when the key is not found
    s.FindDictNumber(key, value, at);
    return std::to_string(value) + " @" + std::to_string(at);
}

void Compare(const char* name, const std::string& engine, const std::string& model,
             std::vector<std::string>& engineLog, std::vector<std::string>& modelLog) {
    if (engine != model) fuzz::Fail(std::string(name) + ": engine gave " + engine + ", model " + model);
    if (engineLog != modelLog)
        fuzz::Fail(std::string(name) + ": trace differs\nengine:\n" + Joined(engineLog) + "model:\n" + Joined(modelLog));
    engineLog.clear();
    modelLog.clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SilenceConsole();
    return 0;
}

// The tokens of the document read through the buffer and from memory agree,
// and so does each object skipped from a token's start.
void CompareLexers(FullyBufferedFileAccess& buffer, const std::string& document) {
    syntax::DocumentBytes onFile(buffer);
    syntax::TextBytes inMemory(document);
    const int32_t size = static_cast<int32_t>(document.size());
    int32_t a = 0;
    std::size_t b = 0;
    syntax::Token x, y;
    for (int tokens = 0; tokens < 4096; ++tokens) {
        const bool more = syntax::NextToken(onFile, a, size, x);
        if (more != syntax::NextToken(inMemory, b, document.size(), y)) fuzz::Fail("the lexers end apart");
        if (!more) break;
        if (x.kind != y.kind || x.from != y.from || x.to != y.to || x.closed != y.closed ||
            static_cast<std::size_t>(a) != b)
            fuzz::Fail("the lexers read another token at " + std::to_string(x.from));
        if (x.to <= x.from || x.to > document.size()) fuzz::Fail("a token outside the bytes");
        int32_t skipA = static_cast<int32_t>(x.from);
        std::size_t skipB = x.from;
        const bool skippedA = syntax::SkipObject(onFile, skipA, size);
        if (skippedA != syntax::SkipObject(inMemory, skipB, document.size()) ||
            (skippedA && static_cast<std::size_t>(skipA) != skipB))
            fuzz::Fail("the lexers skip another object at " + std::to_string(x.from));
        if (x.kind == syntax::Token::DictOpen) {
            // A dictionary's end and its /Length key, in one pass and in two.
            const int32_t from = static_cast<int32_t>(x.from);
            const int32_t end = syntax::DictionaryEnd(onFile, from, size);
            int32_t keyEnd = -2;
            if (syntax::DictionaryEnd(onFile, from, size, "Length", keyEnd) != end ||
                keyEnd != (end < 0 ? -1 : syntax::FindKey(onFile, from, "Length", end)))
                fuzz::Fail("one pass through the dictionary at " + std::to_string(from) + " reads it otherwise");
        }
    }
    syntax::Lexer lexer(document);
    syntax::Token token;
    std::size_t last = 0;
    while (lexer.Next(token)) {
        if (token.from < last || token.to < token.from || token.to > document.size())
            fuzz::Fail("content tokens out of order at " + std::to_string(token.from));
        last = token.to;
    }
    std::size_t at = 0;
    syntax::Object object;
    syntax::ReadObject(document, at, object);
    if (at > document.size()) fuzz::Fail("an object read past the bytes");
    syntax::Entries entries;
    syntax::ReadDictionary(document, entries);
    for (const char* filter : {"/FlateDecode", "/LZWDecode", "/RunLengthDecode", "/ASCII85Decode", "/ASCIIHexDecode"}) {
        std::string data = document;
        syntax::DecodeStream({{"Filter", filter}, {"DecodeParms", "<</Predictor 12/Columns 4>>"}}, data, 1 << 20);
        if (data.size() > (1 << 20) + document.size()) fuzz::Fail(std::string(filter) + " gave too much");
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    const std::string document(reinterpret_cast<const char*>(data) + 8, size - 8);
    const std::size_t n = document.size();
    const std::size_t loaded = (data[0] | data[1] << 8) % (n + 1);
    const std::string file = fuzz::ScratchDir() + "/document";
    fuzz::WriteBytes(file, document.substr(0, loaded));

    TPdfText engine;
    std::vector<std::string> engineLog;
    engine.OnLog = [&](const std::string& line) { engineLog.push_back(line); };
    auto owned = std::make_unique<FullyBufferedFileAccess>();
    FullyBufferedFileAccess& buffer = *owned;
    buffer.Load(file);
    buffer.Append(document.substr(loaded));
    engine.Buffer = std::move(owned);
    fuzz::Reference model(document);

    const int32_t at = Offset(data + 2, n);
    const std::string key = Keys[data[4] % (sizeof Keys / sizeof Keys[0])];
    const int32_t header = Offset(data + 6, n);
    Compare("ReadNumber", Outcome([&] { return NumberAt(engine, at); }), Outcome([&] { return NumberAt(model, at); }),
            engineLog, model.log);
    Compare("ReadToken", Outcome([&] { return TokenAt(engine, at); }), Outcome([&] { return TokenAt(model, at); }),
            engineLog, model.log);
    Compare("FindDictNumber", Outcome([&] { return DictNumberAt(engine, key, at); }),
            Outcome([&] { return DictNumberAt(model, key, at); }), engineLog, model.log);
    Compare("FindObjectKey", Outcome([&] { return std::to_string(engine.FindObjectKey(header)); }),
            Outcome([&] { return std::to_string(model.FindObjectKey(header)); }), engineLog, model.log);
    CompareLexers(buffer, document);
    if (buffer.Size() != static_cast<int32_t>(n) || buffer.Substring(0, buffer.Size()) != document)
        fuzz::Fail("a reading operation changed the buffer");

    const bool nothing = data[5] & 1;
    engine.ReplaceMode = nothing ? ReplaceNone : ReplaceGrayBox;
    std::vector<ObjectHeader> headers;
    for (std::size_t p = document.find("obj"); p != std::string::npos; p = document.find("obj", p + 1)) {
        // Back over "n g " to where the header begins.
        std::size_t q = p;
        auto back = [&](bool digits) {
            std::size_t from = q;
            while (q > 0 && (digits ? (document[q - 1] >= '0' && document[q - 1] <= '9')
                                    : std::string(" \t\r\n\f", 5).find(document[q - 1]) != std::string::npos ||
                                          document[q - 1] == 0))
                --q;
            return q < from;
        };
        if (!back(false) || !back(true) || !back(false) || !back(true)) continue;
        if (!model.headers.empty() && model.headers.back().first >= static_cast<int32_t>(q)) continue;
        const bool current = !(data[5] & 2) || model.headers.size() % 2 == 0;
        model.headers.push_back({static_cast<int32_t>(q), current});
        headers.push_back({static_cast<int32_t>(q), current});
    }
    auto keys = [](const std::vector<int64_t>& list) {
        std::string text;
        for (int64_t k : list) text += std::to_string(k) + " ";
        return text;
    };
    ImageDecisions decisions;
    std::string engineScan = Outcome([&] {
        const ObjectFindings found = ObjectWalk(buffer, nothing, engine.OnLog).Walk(headers);
        decisions = DecideImages(found, {}, nothing ? &buffer : nullptr, engine.OnLog);
        return std::string("done");
    });
    std::string modelScan = Outcome([&] { model.ScanForImages(nothing); return std::string("done"); });
    // The engine's notes on each object it walked have no counterpart in the
    // model, and the engine reads only objects' dictionaries, so it never meets
    // the candidates the model finds elsewhere: the outcome and the objects
    // taken are compared, not every candidate.
    auto noise = [](const std::string& line) {
        return line.rfind("object header @ ", 0) == 0 || line.rfind("Found image @ ", 0) == 0;
    };
    std::erase_if(engineLog, noise);
    std::erase_if(model.log, noise);
    Compare("ScanForImages",
            engineScan + " keys " + keys(decisions.images) + " undecided " + std::to_string(decisions.unreplaced),
            modelScan + " keys " + keys(model.images) + " undecided " + std::to_string(model.unreplaced), engineLog,
            model.log);
    if (buffer.Size() != static_cast<int32_t>(n) || buffer.Substring(0, buffer.Size()) != model.doc)
        fuzz::Fail("the scan left other bytes than the model");
    return 0;
}
