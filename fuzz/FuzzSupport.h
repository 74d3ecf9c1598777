#pragma once

// Helpers shared by the fuzz targets: a scratch folder of this process, whole-
// file reads and writes, and the failure report that makes libFuzzer keep the
// input.
#include <string>
#include <vector>

namespace fuzz {

// A folder only this process uses (in /dev/shm when there is one), created on
// first use and removed when the process ends normally.
const std::string& ScratchDir();

void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);
bool Exists(const std::string& path);
// Names of the entries of a folder, sorted.
std::vector<std::string> Entries(const std::string& dir);
void Remove(const std::string& path);

// Reports a broken invariant and aborts, which libFuzzer records as a crash.
[[noreturn]] void Fail(const std::string& what);

// The messages a run may end with: the engine's refusals and the errors the
// design lets reach the entry point for a broken document.
bool IsExpectedMessage(const std::string& message);

// Stops the platform's console echo of message boxes (std::cerr); libFuzzer
// and the sanitizers write to the descriptor directly and are not affected.
void SilenceConsole();

}  // namespace fuzz
