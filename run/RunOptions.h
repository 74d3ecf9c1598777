#pragma once

// What a run is asked to do: the replacement modes, the options' values, and
// the one table of the command line's options that the argument parser, the
// usage texts (the Linux command line's and the Windows box) and the Windows
// start all read.
//
// To add an option: a row in OptionTable (RunOptions.cpp), its value in
// RunOptions (which the run object TPdfText is), its effect in TPdfText::ProcessArguments.
#include <cstdint>
#include <string>
#include <vector>

#include "common/ReaderPrint.h"

enum : int8_t { ReplaceGrayBox = 0, ReplaceNone = 1, ReplaceTransparentGrayBox = 2 };

// The options of one run, as the run object holds them.
struct RunOptions {
    std::string InputPath;
    std::string OutputPath;
    bool OverwriteOutput = false;
    bool TempExec = false;
    int8_t ReplaceMode = ReplaceGrayBox;
    bool Redirect = false;
    // Set by "/print" and "/printto": the document (with "/tempexec" its
    // no-images version) goes to the reader's print command.
    PrintRequest Print;
    // The output is a small copy of the current objects with the pictures'
    // data left out, instead of the input with an update (/compact).
    bool CompactOutput = false;
};

enum class Option { In, Out, Overwrite, TempExec, NoOther, Compact, Redirect, Print, PrintTo, Diag };

struct OptionRow {
    Option id;
    const char* name;       // as it is written, case-sensitive
    int values;             // how many arguments follow it as its values
    const char* value;      // how the usage names them ("path"), empty for a flag
    const char* help;       // what it does, in one sentence
    const char* linuxHelp;  // the same where Linux does it otherwise, else nullptr
};

// Every option, in the order the usage lists them.
const std::vector<OptionRow>& OptionTable();
// The row of argument, nullptr when it is no option.
const OptionRow* FindOption(const std::string& argument);
// The synopsis: "veltrum /in document.pdf [/out output.pdf] [/overwrite] ...".
std::string OptionSynopsis();
// What the option does on this system.
const char* OptionHelp(const OptionRow& row);
