// The command line's options, written once.
#include "run/RunOptions.h"

// Keeps the command line's options in one constant table, built on the first call and shared by
// reference from then on. The lookup and the synopsis walk its rows from the top, so row order
// decides the order of the synopsis, and a new row reaches both without further code. Lookup hands
// out pointers into the table, which stay valid because it is static and never changed.
const std::vector<OptionRow>& OptionTable() {
    static const std::vector<OptionRow> table = {
        {Option::In, "/in", 1, "path", "the PDF to read", nullptr},
        {Option::Out, "/out", 1, "path",
         "where to write the result; without it the result goes beside the input, with _NoImg before the "
         "extension",
         "where to write the result (one document only); without it the result goes beside the input, with "
         "_NoImg before the extension"},
        {Option::Overwrite, "/overwrite", 0, "", "replace an existing output file", nullptr},
        {Option::TempExec, "/tempexec", 0, "",
         "write the result to the temporary folder, open it in your PDF reader and delete it once the reader is "
         "done with it",
         "write the result to the temporary folder, open it in your PDF viewer (the desktop's choice for PDF "
         "files) and delete it once the viewer is done with it"},
        {Option::NoOther, "/noother", 0, "", "replace images by nothing (renamed in place, same length)", nullptr},
        {Option::Compact, "/compact", 0, "",
         "write a small copy instead: every object but the images kept as it is, the images' data left out (with "
         "any replacement); signatures of a signed document no longer verify in it",
         nullptr},
        {Option::Redirect, "/redirect", 0, "", "open the document itself, untouched, in your PDF reader", nullptr},
        {Option::Print, "/print", 0, "",
         "print the document (with /tempexec its no-images version) with your PDF reader's print command",
         "print the document (with /tempexec its no-images version) with your PDF viewer's print action, else "
         "with lp (CUPS)"},
        {Option::PrintTo, "/printto", 3, "printer driver port", "the same on the printer named",
         "the same with lp on the printer named"},
        {Option::Diag, "/diag", 0, "", "refresh the stored command of your PDF reader, nothing else", nullptr},
    };
    return table;
}

// The system is chosen at compile time: a Windows build never reads linuxHelp, and elsewhere a
// null one falls back to help, as for /in.
const char* OptionHelp(const OptionRow& row) {
#ifdef _WIN32
    return row.help;
#else
    return row.linuxHelp ? row.linuxHelp : row.help;
#endif
}

// The match is exact, so "/print" does not find "/printto", and "/IN" finds nothing.
const OptionRow* FindOption(const std::string& argument) {
    for (const OptionRow& row : OptionTable())
        if (argument == row.name) return &row;
    return nullptr;
}

std::string OptionSynopsis() {
    std::string text = "veltrum";
    for (const OptionRow& row : OptionTable()) {
        switch (row.id) {
        case Option::In:
            text += " /in document.pdf";
            break;
        case Option::Out:
            text += " [/out output.pdf]";
            break;
        // Opens a bracket that the PrintTo case closes, giving " [/print | /printto printer driver
        // port]". The two rows must stay neighbours in the table, in this order.
        case Option::Print:
            text += " [/print |";
            break;
        case Option::PrintTo:
            text += std::string(" ") + row.name + " " + row.value + "]";
            break;
        // Prints the name alone, which suits flags; an option that takes values needs its own case
        // to show them.
        default:
            text += std::string(" [") + row.name + "]";
            break;
        }
    }
    return text;
}
