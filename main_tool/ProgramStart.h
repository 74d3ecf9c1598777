#pragma once

// How the Windows program takes a start that no verb of Explorer makes: a
// double-click on veltrum.exe itself (no arguments), a document dropped on
// the program or on a shortcut to it (one argument, the document's path), and
// "/?". Explorer's verbs never start it so, and everything else keeps the
// run's own grammar.
#include <functional>
#include <string>
#include <vector>

namespace program_start {

enum class Start {
    Run,    // the arguments go to the run (perhaps rewritten)
    About,  // no arguments: a short box on what the program is
    Usage,  // "/?": the command line
};

// Decides what a start with args means; for a dropped document, rewrites args
// into "/in" path "/tempexec". fileExists tells whether a path names an
// existing file.
Start Interpret(std::vector<std::string>& args, const std::function<bool(const std::string&)>& fileExists);

// The texts of the two boxes (caption "Veltrum", information icon).
std::string AboutText();
std::string UsageBoxText();

// Interprets the process's arguments, shows a box where that is the answer,
// and otherwise hands the (rewritten) arguments to the run.
void StartProgram();

}  // namespace program_start
