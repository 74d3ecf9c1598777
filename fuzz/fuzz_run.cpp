// The whole run of veltrum on a file made of the fuzzer's bytes, once in the
// nothing mode and once in a gray box mode (the first byte picks the plain or
// the transparent one), exactly as the command line would start it:
// "/in <file> /out <file> /overwrite". After each run:
// - the input file is unchanged;
// - a run that showed a message (exception box or message box) wrote nothing
//   (the output named by /out keeps what it held before, or stays absent),
//   and the message is one of the engine's refusals in plain words;
// - a run that showed nothing, or only the warning that images could not be
//   replaced, wrote an output: in the gray box modes the input followed by an
//   update whose startxref (counted from "%PDF-") names the new section, in
//   the nothing mode a file of the same length that differs only where
//   "Image" became "NoImg";
// - no temporary file is left in the folder.
// With the third bit of the first byte both runs make the small copy
// ("/compact"): an output that showed nothing is then a new file, its header
// first and a section that startxref names last; one that fell back to the
// usual output (its warning shown) is checked as above.
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "common/Settings.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Exception.h"
#include "platform/Platform.h"
#include "platform/memory/MemoryRegistry.h"
#include "run/EngineTexts.h"
#include "run/PdfText.h"

namespace {

std::shared_ptr<RegistryStore> store;
std::vector<std::string> shown;  // texts of the message boxes of one run

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The update appended in a gray box mode: it ends in startxref, the offset of
// the new section and the end marker, and that offset lies past the input and
// names "xref" or a stream object's header.
void CheckUpdate(const std::string& input, const std::string& output) {
    if (output.size() <= input.size() || output.compare(0, input.size(), input) != 0)
        fuzz::Fail("the output does not start with the whole input");
    const std::string end = "\r\n%%EOF\r\n";
    std::size_t at = output.rfind("startxref\r\n");
    if (at == std::string::npos || at < input.size() || output.size() < end.size() ||
        output.compare(output.size() - end.size(), end.size(), end) != 0)
        fuzz::Fail("the update does not end in startxref and %%EOF");
    std::string digits = output.substr(at + 11, output.size() - end.size() - at - 11);
    if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos)
        fuzz::Fail("the startxref of the update holds no offset");
    // Offsets count from the "%PDF-" header, when one begins within the first 1 KiB.
    std::size_t base = input.substr(0, 1029).find("%PDF-");
    std::size_t section = std::stoull(digits) + (base == std::string::npos ? 0 : base);
    if (section < input.size() || section >= at) fuzz::Fail("the startxref of the update points outside the update");
    bool table = output.compare(section, 6, "xref\r\n") == 0;
    std::size_t p = section;
    while (p < at && IsDigit(output[p])) ++p;
    bool stream = p > section && output.compare(p, 6, " 0 obj") == 0;
    if (!table && !stream) fuzz::Fail("the startxref of the update names neither a table nor a stream");
}

// The nothing mode changes bytes only by turning a name Image into NoImg.
void CheckRenamed(const std::string& input, const std::string& output) {
    if (output.size() != input.size()) fuzz::Fail("the nothing mode changed the length");
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] == output[i]) continue;
        bool renamed = false;
        for (std::size_t j = i >= 4 ? i - 4 : 0; j <= i && !renamed; ++j)
            renamed = j + 5 <= input.size() && input.compare(j, 5, "Image") == 0 && output.compare(j, 5, "NoImg") == 0;
        // A name spelled with #xx escapes is renamed whole, padded with blanks.
        for (std::size_t j = i >= 24 ? i - 24 : 0; j <= i && !renamed; ++j) {
            if (output.compare(j, 5, "NoImg") != 0) continue;
            std::string decoded;
            std::size_t k = j;
            while (k < input.size() && decoded.size() < 6) {
                const char c = input[k];
                if (c == '#' && k + 2 < input.size() && std::isxdigit(static_cast<unsigned char>(input[k + 1])) &&
                    std::isxdigit(static_cast<unsigned char>(input[k + 2]))) {
                    decoded += static_cast<char>(std::stoi(input.substr(k + 1, 2), nullptr, 16));
                    k += 3;
                } else if (std::isalnum(static_cast<unsigned char>(c))) {
                    decoded += c;
                    ++k;
                } else {
                    break;
                }
            }
            renamed = decoded == "Image" && i < k && output.compare(j, k - j, "NoImg" + std::string(k - j - 5, ' ')) == 0;
        }
        if (!renamed) fuzz::Fail("the nothing mode changed a byte outside a renamed Image at " + std::to_string(i));
    }
}

// A small copy: the input's header line first (or one of its own, for an
// input without), then objects, then one section that startxref names.
void CheckCompact(const std::string& output) {
    if (output.compare(0, 5, "%PDF-") != 0) fuzz::Fail("the small copy does not start with a header");
    const std::string end = "\r\n%%EOF\r\n";
    std::size_t at = output.rfind("startxref\r\n");
    if (at == std::string::npos || output.size() < end.size() ||
        output.compare(output.size() - end.size(), end.size(), end) != 0)
        fuzz::Fail("the small copy does not end in startxref and %%EOF");
    std::string digits = output.substr(at + 11, output.size() - end.size() - at - 11);
    if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos)
        fuzz::Fail("the startxref of the small copy holds no offset");
    std::size_t section = std::stoull(digits);
    if (section >= at) fuzz::Fail("the startxref of the small copy points past its section");
    bool table = output.compare(section, 6, "xref\r\n") == 0;
    std::size_t p = section;
    while (p < at && IsDigit(output[p])) ++p;
    bool stream = p > section && output.compare(p, 6, " 0 obj") == 0;
    if (!table && !stream) fuzz::Fail("the startxref of the small copy names neither a table nor a stream");
}

void RunOnce(const std::string& input, const char* stored, bool nothing, const std::string* previous,
             bool compact = false) {
    const std::string& dir = fuzz::ScratchDir();
    const std::string in = dir + "/in.pdf";
    const std::string out = dir + "/out.pdf";
    if (previous)
        fuzz::WriteBytes(out, *previous);
    else
        fuzz::Remove(out);
    store->SetString(RootKey::CurrentUser, settings::SettingsKey, settings::ReplaceObjectValue, stored);

    std::vector<std::string> args = {"/in", in, "/out", out, "/overwrite"};
    if (nothing) args.push_back("/noother");
    if (compact) args.push_back("/compact");
    shown.clear();
    TPdfText run;
    try {
        run.ProcessArguments(args);
    } catch (const Exception& e) {
        shown.push_back(e.Message());  // what the entry point would show
    }
    // Anything else escaping the run is a fault: the entry point could show
    // no message for it. libFuzzer reports it as an uncaught exception.

    if (run.Buffer) fuzz::Fail("the run kept its buffer");
    if (fuzz::ReadBytes(in) != input) fuzz::Fail("the input file was changed");
    std::vector<std::string> expected = {"in.pdf", "out.pdf"};
    bool wrote = fuzz::Exists(out) && (!previous || fuzz::ReadBytes(out) != *previous);
    // The small copy's fallback is told after the usual output is written.
    bool fellBack = false;
    if (compact && !shown.empty()) {
        const std::string& text = shown[0];
        fellBack = text.find(engine_texts::CompactReasonPrefix) != std::string::npos;
        if (fellBack) shown.erase(shown.begin());
    }
    // The warning comes after the output is written: the run succeeded.
    // Its lines: images not replaced, pages that are pictures without text,
    // pages whose text only the update modes show, pages whose content the
    // update modes could not read, pages whose inline pictures the nothing
    // mode keeps, pages where a gray box stays over text.
    const auto endsWith = [](const std::string& line, const std::string& tail) {
        return line.size() > tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
    };
    const std::string warning = engine_texts::ImagesNotReplacedText;
    // A page warning's line ends as its text does after its last placeholder
    // (the document's name, or the count of pictures).
    const auto tail = [](const char* text) {
        const std::string t = text;
        const std::size_t count = t.find(engine_texts::CountPlaceholder);
        return count != std::string::npos ? t.substr(count + 2) : t.substr(t.find("\"%s\"") + 4);
    };
    std::vector<std::string> pageTails;
    for (const engine_texts::PageWarning* w :
         {&engine_texts::PicturePagesText, &engine_texts::HiddenTextPagesText, &engine_texts::UnreadContentPagesText,
          &engine_texts::InlinePicturesText, &engine_texts::BoxOverTextPagesText})
        for (const char* text : {w->one, w->several}) pageTails.push_back(tail(text));
    const std::string unreadOne = tail(engine_texts::UnreadContentPagesText.one);
    const std::string unreadSeveral = tail(engine_texts::UnreadContentPagesText.several);
    if (shown.size() == 1) {
        bool allWarnings = true, unreplaced = false, unread = false;
        std::size_t from = 0;
        while (from <= shown[0].size()) {
            std::size_t end = shown[0].find('\n', from);
            if (end == std::string::npos) end = shown[0].size();
            const std::string line = shown[0].substr(from, end - from);
            unreplaced = unreplaced || endsWith(line, warning);
            unread = unread || endsWith(line, unreadOne) || endsWith(line, unreadSeveral);
            bool known = endsWith(line, warning);
            for (const std::string& t : pageTails) known = known || endsWith(line, t);
            allWarnings = allWarnings && known;
            from = end + 1;
        }
        if (allWarnings) {
            if (nothing && unreplaced && !(compact && !fellBack)) fuzz::Fail("the nothing mode warned of images not replaced");
            if (nothing && unread) fuzz::Fail("the nothing mode warned of content it could not read");
            shown.clear();
        }
    }
    if (!shown.empty()) {
        for (const std::string& m : shown)
            if (!fuzz::IsExpectedMessage(m)) fuzz::Fail("unexpected message: " + m);
        if (wrote) fuzz::Fail("a run that showed \"" + shown[0] + "\" wrote an output");
        if (!previous) expected.pop_back();
    } else {
        if (!fuzz::Exists(out)) fuzz::Fail("a run that showed no message wrote no output");
        std::string output = fuzz::ReadBytes(out);
        if (compact && !fellBack)
            CheckCompact(output);
        else if (nothing)
            CheckRenamed(input, output);
        else
            CheckUpdate(input, output);
    }
    if (fuzz::Entries(dir) != expected) fuzz::Fail("unexpected files in the output folder (a temporary left behind?)");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    store = InstallMemoryRegistry();
    platform::SetMessageBoxObserver(
        [](const std::string& text, const std::string&, unsigned) { shown.push_back(text); });
    fuzz::SilenceConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    fuzz::WriteBytes(fuzz::ScratchDir() + "/in.pdf", input);
    const bool transparent = size > 0 && (data[0] & 1);
    // With the second bit the output exists already: a failed run must leave it as it was.
    const std::string previous = "an earlier output\n";
    const std::string* existing = size > 0 && (data[0] & 2) ? &previous : nullptr;
    const bool compact = size > 0 && (data[0] & 4);
    RunOnce(input, transparent ? settings::ReplaceTransparentGrayBoxText : settings::ReplaceGrayBoxText, false,
            existing, compact);
    RunOnce(input, settings::ReplaceGrayBoxText, true, existing, compact);
    return 0;
}
