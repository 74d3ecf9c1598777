// The Linux runs of a command line: documents told apart from options, each
// run through the one run object in its own guard, and with several documents
// each run's messages caught from standard error into one line.
#include "main_tool/DocumentRuns.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>

#include "common/Settings.h"
#include "main_tool/Usage.h"
#include "platform/Exception.h"
#include "platform/Platform.h"
#include "run/PdfText.h"

namespace document_runs {

namespace {

constexpr const char* LinePrefix = "veltrum: ";

bool LooksLikeOption(const std::string& arg) {
    if (arg.empty()) return false;
    if (arg[0] == '-') return true;
    // "/IN", "/bogus", "/?": a slash and a word, as the run's options are
    // spelt; a path has a second slash or a dot.
    if (arg[0] != '/' || arg.size() == 1) return false;
    return std::all_of(arg.begin() + 1, arg.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '?';
    });
}

// Sends std::cerr, where the run's messages go, into a buffer while it lives.
class CapturedErrors {
public:
    CapturedErrors() : previous_(std::cerr.rdbuf(text_.rdbuf())) {}
    ~CapturedErrors() { std::cerr.rdbuf(previous_); }
    std::string Text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* previous_;
};

}  // namespace

bool IsDocumentArgument(const std::string& arg, const std::function<bool(const std::string&)>& fileExists) {
    if (arg.empty()) return false;
    return !LooksLikeOption(arg) || fileExists(arg);
}

std::vector<DocumentRun> SplitRuns(const std::vector<std::string>& args) {
    std::vector<std::string> options, documents;
    bool named = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded) {
            documents.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        // The run reads nothing after /diag.
        if (a == "/diag") return {DocumentRun{args, std::string(), true}};
        int values = OptionValueCount(a);
        if (values < 0) {
            documents.push_back(a);
            continue;
        }
        named = named || a == "/in";
        options.push_back(a);
        for (int v = 0; v < values && i + 1 < args.size(); ++v) options.push_back(args[++i]);
    }
    if (named || documents.empty()) return {DocumentRun{args, std::string(), false}};
    std::vector<DocumentRun> runs;
    for (const std::string& document : documents) {
        DocumentRun run{options, document, false};
        // As a value of /in the path is a path, whatever it looks like.
        run.args.push_back("/in");
        run.args.push_back(document);
        runs.push_back(std::move(run));
    }
    return runs;
}

int RunOne(const DocumentRun& run) {
    // The one run object takes each document in turn: a run starts from its
    // options and settings, and its paths are the run's own.
    TPdfText* pdf = &PdfText;
    pdf->InputPath.clear();
    pdf->OutputPath.clear();
    pdf->Delivered = false;
    // /diag tells what it found: the reader and its command.
    pdf->OnLog = nullptr;
    if (run.diagnostics) pdf->OnLog = [](const std::string& line) { std::cout << line << std::endl; };
    try {
        pdf->ProcessArguments(run.args);
    } catch (const Exception& e) {
        platform::ShowException(e.Message(), settings::AppCaption);
        return NotDeliveredStatus;
    } catch (...) {
        platform::ShowException(std::string(), settings::AppCaption);
        return NotDeliveredStatus;
    }
    return run.diagnostics || pdf->Delivered ? DeliveredStatus : NotDeliveredStatus;
}

std::string OneLine(const std::string& messages) {
    const std::string caption = std::string(settings::AppCaption) + ": ";
    std::string line;
    std::istringstream in(messages);
    std::string part;
    while (std::getline(in, part)) {
        if (part.compare(0, caption.size(), caption) == 0) part.erase(0, caption.size());
        for (char& c : part)
            if (c == '\t' || c == '\r') c = ' ';
        std::size_t start = part.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        std::size_t end = part.find_last_not_of(' ');
        if (!line.empty()) line += ' ';
        line += part.substr(start, end - start + 1);
    }
    return line;
}

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    int status = DeliveredStatus;
    if (!CheckLinuxArguments(args, out, err, status)) return status;
    std::vector<DocumentRun> runs = SplitRuns(args);
    // One document keeps its messages as they are.
    if (runs.size() == 1) return RunOne(runs[0]);
    int worst = DeliveredStatus;
    for (const DocumentRun& run : runs) {
        std::string said;
        int result;
        {
            CapturedErrors captured;
            result = RunOne(run);
            said = captured.Text();
        }
        std::string line = OneLine(said);
        if (!line.empty()) err << LinePrefix << run.document << ": " << line << std::endl;
        worst = std::max(worst, result);
    }
    return worst;
}

}  // namespace document_runs
