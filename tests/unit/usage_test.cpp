// The Linux command line's front: usage, version and the status of a call
// that names no document or an argument the run would not use.
#include <gtest/gtest.h>

#include <sstream>

#include "main_tool/Usage.h"

namespace {

// Runs argument lists through the check that comes before a run and compares its four results:
// whether the run goes ahead, the exit status, and the text for each of the two output streams.
// Help and version go to the first stream with status 0; a refusal goes to the second with status
// 2, as one line naming the cause followed by the whole usage. The rows also fix how position
// matters: "-h" asks for help on its own, but is a value after /in and a document after "--". The
// remaining tests look for the options in the usage text.
TEST(LinuxCommandLine, UsageVersionAndErrorsBeforeARun) {
    const std::string usage = UsageText();
    const std::string version = std::string("veltrum ") + VELTRUM_TEST_VERSION + "\n";
    struct Case {
        std::vector<std::string> args;
        bool run;
        int status;
        std::string out, err;
    } cases[] = {
        {{}, false, 0, usage, ""},
        {{"--help"}, false, 0, usage, ""},
        {{"-h"}, false, 0, usage, ""},
        {{"/in", "a.pdf", "--help"}, false, 0, usage, ""},
        {{"--version"}, false, 0, version, ""},
        {{"/IN", "x.pdf"}, false, 2, "", "veltrum: unknown argument \"/IN\"\n" + usage},
        {{"-x"}, false, 2, "", "veltrum: unknown argument \"-x\"\n" + usage},
        {{"/?"}, false, 2, "", "veltrum: unknown argument \"/?\"\n" + usage},
        {{"/in", "a.pdf", "/tempexec", "--verbose"}, false, 2, "", "veltrum: unknown argument \"--verbose\"\n" + usage},
        {{"/in"}, false, 2, "", "veltrum: a path must follow \"/in\"\n" + usage},
        {{"/in", "a.pdf", "/out"}, false, 2, "", "veltrum: a path must follow \"/out\"\n" + usage},
        {{"/overwrite"}, false, 2, "", "veltrum: no document given; name it with /in\n" + usage},
        // What the run accepts goes ahead unchanged.
        {{"/in", "a.pdf"}, true, 0, "", ""},
        {{"/in", "-h"}, true, 0, "", ""},  // a value, whatever it looks like
        {{"/out", "o.pdf", "/in", "/x y.pdf", "/overwrite", "/tempexec", "/noother", "/redirect"}, true, 0, "", ""},
        {{"/diag"}, true, 0, "", ""},
        {{"/in", "a.pdf", "/compact", "/tempexec"}, true, 0, "", ""},
        {{"/in", "a.pdf", "/diag", "/anything"}, true, 0, "", ""},  // the run stops looking at /diag
        // Documents named as paths, one or several, with the same options.
        {{"x.pdf"}, true, 0, "", ""},
        {{"/noother", "a.pdf", "/tmp/no such dir/b.pdf", "/compact"}, true, 0, "", ""},
        {{"a.pdf", "/out", "o.pdf"}, true, 0, "", ""},
        {{"--", "-h", "/IN", "--version"}, true, 0, "", ""},  // after "--" only documents
        {{"a.pdf", "b.pdf", "/out", "o.pdf"},
         false,
         2,
         "",
         "veltrum: /out names the output of one document, but several are given\n" + usage},
        {{"/in", "a.pdf", "b.pdf"},
         false,
         2,
         "",
         "veltrum: name the documents either with /in (one) or as paths after the options, not both\n" + usage},
        {{"a.pdf", "/tempexc"}, false, 2, "", "veltrum: unknown argument \"/tempexc\"\n" + usage},
        {{"--"}, false, 2, "", "veltrum: no document given; name it with /in\n" + usage},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        // Starting from -1 shows that the check sets the status itself, even where the run goes
        // ahead and 0 is expected.
        int status = -1;
        // Only the first argument labels a failure, and the empty list needs a word of its own
        // because it has no first element.
        std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(CheckLinuxArguments(c.args, out, err, status), c.run) << what;
        EXPECT_EQ(status, c.status) << what;
        EXPECT_EQ(out.str(), c.out) << what;
        EXPECT_EQ(err.str(), c.err) << what;
    }
}

// The search covers the name only, so the wording around it can change freely.
TEST(LinuxCommandLine, UsageListsTheSmallCopy) { EXPECT_NE(UsageText().find("/compact"), std::string::npos); }

TEST(LinuxCommandLine, UsageListsEveryOption) {
    // The names are written out by hand, so a new option has to be added here to be covered;
    // /compact has its own test above.
    for (const char* option : {"/in", "/out", "/overwrite", "/tempexec", "/noother", "/redirect", "/diag", "--help",
                               "--version"})
        EXPECT_NE(UsageText().find(option), std::string::npos) << option;
}

}  // namespace
