// The command line's options, written once.
#include "run/RunOptions.h"

const std::vector<OptionSpec>& OptionTable() {
    static const std::vector<OptionSpec> table = {
        {Option::In, "/in", 1, "path", "the PDF to read"},
        {Option::Out, "/out", 1, "path",
         "where to write the result; without it the result goes beside the input, with _NoImg before the "
         "extension"},
        {Option::Overwrite, "/overwrite", 0, "", "replace an existing output file"},
        {Option::TempExec, "/tempexec", 0, "",
         "write the result to the temporary folder, open it in your PDF reader and delete it once the reader is "
         "done with it"},
        {Option::NoOther, "/noother", 0, "", "replace images by nothing (renamed in place, same length)"},
        {Option::Compact, "/compact", 0, "",
         "write a small copy instead: every object but the images kept as it is, the images' data left out (with "
         "any replacement); signatures of a signed document no longer verify in it"},
        {Option::Redirect, "/redirect", 0, "", "open the document itself, untouched, in your PDF reader"},
        {Option::Print, "/print", 0, "",
         "print the document (with /tempexec its no-images version) with your PDF reader's print command"},
        {Option::PrintTo, "/printto", 3, "printer driver port", "the same on the printer named, as Explorer's printto verb"},
        {Option::Diag, "/diag", 0, "", "refresh the stored command of your PDF reader, nothing else"},
    };
    return table;
}

const OptionSpec* FindOption(const std::string& argument) {
    for (const OptionSpec& spec : OptionTable())
        if (argument == spec.name) return &spec;
    return nullptr;
}

std::string OptionSynopsis() {
    std::string text = "veltrum";
    for (const OptionSpec& spec : OptionTable()) {
        switch (spec.id) {
            case Option::In: text += " /in document.pdf"; break;
            case Option::Out: text += " [/out output.pdf]"; break;
            case Option::Print: text += " [/print |"; break;
            case Option::PrintTo: text += std::string(" ") + spec.name + " " + spec.value + "]"; break;
            default: text += std::string(" [") + spec.name + "]"; break;
        }
    }
    return text;
}
