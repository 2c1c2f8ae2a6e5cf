/*
 * Checks the error codes and their texts, the mapping from errno values to codes, and the IoError
 * that carries the result. A failure goes from errno through fromErrno to a code, and the code
 * picks the text, unless the failure has a more exact one of its own, as EROFS does. Code and text
 * are therefore checked apart: two failures may share a code and still read differently.
 */
#include "common/errors.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace {

TEST(Errors, TextsOfTheTable) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {1, "NEXT without FOR"},
        {7, "Out of memory"},
        {16, "String formula too complex"},
        {24, "Device timeout"},
        {27, "Out of paper"},
        {37, "Argument-countmismatch"}, // as it always read
        {52, "Bad file name or number"},
        {53, "File NOT found"},
        {57, "Device I/O error"},
        {61, "Disk full"},
        {62, "Input past end of file"},
        {64, "Bad file name"},
        {69, "Communication-buffer overflow"},
        {74, "Can't rename with different drive"},
        {75, "Path/File access error"},
        {76, "Path NOT found"},
        {80, "Feature removed"},
    };
    for (auto c : cases) {
        EXPECT_EQ(errors::text(c.code), c.text) << c.code;
    }
}

TEST(Errors, CodesOutsideTheTableHaveNoText) {
    // Zero, a negative number, gaps between codes and numbers past 80 must each give an empty
    // text.
    for (int code : {0, 15, 17, 21, 39, 60, 65, 66, 77, 79, 81, 255, -1}) {
        EXPECT_EQ(errors::text(code), "") << code;
    }
}

TEST(Errors, GenericTextWritesTheCodeInFiveDigits) {
    EXPECT_EQ(errors::genericText(53), "Error 00053 occurred");
    EXPECT_EQ(errors::genericText(0), "Error 00000 occurred");
    EXPECT_EQ(errors::genericText(7), "Error 00007 occurred");
    EXPECT_EQ(errors::genericText(12345), "Error 12345 occurred");
}

TEST(Errors, OperatingSystemErrorsMapToTheirCodes) {
    using errors::Missing;
    // missing settles what ENOENT means, since errno alone does not say whether the file (53) or
    // its directory (76) is absent.
    struct Case {
        int err;
        Missing missing;
        int code;
    } cases[] = {
        {ENOENT, Missing::File, 53},
        {ENOENT, Missing::Directory, 76},
        {ENOSPC, Missing::File, 61},
        {EDQUOT, Missing::File, 61},
        {EACCES, Missing::File, 70},
        {EPERM, Missing::File, 70},
        {EROFS, Missing::File, 70},
        {EEXIST, Missing::File, 58},
        {EMFILE, Missing::File, 67},
        {ENFILE, Missing::File, 67},
        {EIO, Missing::File, 57},
        {ENOTDIR, Missing::File, 75},
        {EISDIR, Missing::File, 75},
        {ELOOP, Missing::File, 75},
        {ENOTEMPTY, Missing::Directory, 75},
        {EBADF, Missing::File, 52},
        {ENAMETOOLONG, Missing::File, 64},
        {EXDEV, Missing::File, 74},
        {0, Missing::File, 0},
    };
    // Several errno values fall on one code, as EACCES, EPERM and EROFS do on 70, so a code cannot
    // be turned back into its errno. 0 stays 0.
    for (auto c : cases) {
        EXPECT_EQ(errors::fromErrno(c.err, c.missing), c.code) << "errno " << c.err;
    }
}

TEST(Errors, IoErrorCarriesCodePathAndAReadableMessage) {
    // No Missing value is given here, and the 53 shows that a file is then assumed.
    IoError e = IoError::fromErrno(ENOENT, "/work/CONTROL.DAT");
    EXPECT_EQ(e.code(), 53);
    EXPECT_EQ(e.path(), "/work/CONTROL.DAT");
    EXPECT_STREQ(e.what(), "Error 00053 occurred: File NOT found (/work/CONTROL.DAT)");
    // With neither a table text nor a path, the message stops after the generic part, without
    // colon or brackets.
    EXPECT_STREQ(IoError(17).what(), "Error 00017 occurred");
}

TEST(Errors, AFailureTellsItsOwnTextWhereItsCodeSaysLess) {
    // A read-only file system keeps the handling of 70, but no permission would help.
    struct Case {
        int err;
        int code;
        const char* text;
    } cases[] = {
        {EROFS, 70, "Read-only file system"},
        {EACCES, 70, "Permission denied"},
        {EPERM, 70, "Permission denied"},
        {ENOSPC, 61, "Disk full"},
    };
    for (const auto& c : cases) {
        IoError e = IoError::fromErrno(c.err, "/mnt/TALLPOST.CFG");
        EXPECT_EQ(e.code(), c.code) << c.text;
        // osError keeps what the code has lost: 70 alone does not tell EROFS from EACCES.
        EXPECT_EQ(e.osError(), c.err) << c.text;
        EXPECT_EQ(e.text(), c.text);
        // The codes in these rows have two digits, so three zeros fill up the five places, as in
        // 00070.
        EXPECT_EQ(std::string(e.what()), "Error 000" + std::to_string(c.code) +
                                             " occurred: " + c.text + " (/mnt/TALLPOST.CFG)");
    }
    // Built from the bare code, with no errno behind it, the error falls back on the table's text.
    EXPECT_EQ(IoError(70).text(), "Permission denied");
}

} // namespace
