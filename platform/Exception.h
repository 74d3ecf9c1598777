#pragma once

// Errors as the programs raise and show them: one exception type, and the
// "%s" patterns its messages are built from.
#include <exception>
#include <string>

// The one exception type of the system: it carries a user-readable message.
// Everything that goes wrong in a run (file errors, bad numbers, a read outside
// the document, registry errors) is raised as this and shown by the entry point.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Builds a message from a pattern with one "%s" in it (the platform's message
// texts are written that way).
std::string FormatMessageText(const std::string& pattern, const std::string& arg);
