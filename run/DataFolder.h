#pragma once

// Finding the run's data files, which lie in different places in a build
// folder and in a Linux installation.
#include <string>

// Where veltrum finds its template files and text font: beside the program in
// a build folder and on Windows, and on an installed Linux system in the data
// folder the installation gives them (/usr/share/veltrum/ beside /usr/bin/).
// exeDir is the program's folder with its trailing separator; the result has
// one too. Without the files in either place the program's folder is the
// answer, so that the message about a missing template names it as before.
std::string DataFolder(const std::string& exeDir);
