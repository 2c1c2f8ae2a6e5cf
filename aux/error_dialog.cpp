/*
 * Turns error codes and failures into message boxes and returns the user's answer to the guard
 * that asked. The text functions only build strings, with a carriage return as the line break, and
 * ErrorDialog picks one by the kind of question. Questions offer Yes, No and Cancel, while notices
 * have a single OK and return nothing. The dialog keeps a reference to its screen, which must
 * outlive it.
 */
#include "aux/error_dialog.h"

#include "common/errors.h"

namespace {

constexpr char CR = '\r';

// Ends every part with a carriage return, the last included: "A" and "B" give "A\rB\r".
std::string lines(std::initializer_list<std::string> parts) {
    std::string text;
    for (const auto& p : parts) {
        text += p;
        text += CR;
    }
    return text;
}

} // namespace

std::string errorDialogText(int code) { return errorDialogText(errors::text(code)); }

std::string errorDialogText(std::string_view failureText, std::string_view detail) {
    std::string text = lines({std::string(failureText) + " has occurred!"});
    // An empty detail adds no line, which keeps the dialog at five lines; with a detail it has
    // six.
    if (!detail.empty()) {
        text += lines({std::string(detail)});
    }
    return text + lines({"Would you like to try", "<Y>es to retry and continue on same line.",
                         "<N>o to skip to the next line and continue.",
                         "<C>ancel to exit this operation all together."});
}

std::string compactionDialogText(int code) {
    return lines({errors::genericText(code) + " has occurred!", "Would you like to try",
                  "<Y>es to retry the same instruction again.",
                  "<N>o to skip to the next instruction and continue.",
                  "<C>ancel to exit this operation."});
}

std::string ansiViewDialogText(int code) {
    // Joined by hand and not through lines(), so this text has no carriage return at its end.
    return errors::genericText(code) + " has occurred!" + CR +
           "Would you like to read the ansi screen again?";
}

int ShowErrorDialog(ScreenAccess& screen, int code) {
    return screen.messageBox(errorDialogText(code), msgbox::YesNoCancel, "Error!");
}

int ErrorDialog::ask(ErrorQuestion question, int code) {
    switch (question) {
    // Leaves the switch for the shared dialog at the end of the function.
    case ErrorQuestion::Standard: break;
    case ErrorQuestion::Compaction:
        return screen_.messageBox(compactionDialogText(code), msgbox::YesNoCancel, "Error!");
    case ErrorQuestion::AnsiView:
        return screen_.messageBox(ansiViewDialogText(code), msgbox::YesNoCancel, "Error!");
    }
    return ShowErrorDialog(screen_, code);
}

int ErrorDialog::askAbout(ErrorQuestion question, const IoError& failure) {
    // The other questions have fixed wording that takes only a code, so the failure's own text and
    // detail are dropped for them.
    if (question != ErrorQuestion::Standard) {
        return ask(question, failure.code());
    }
    return screen_.messageBox(errorDialogText(failure.text(), failure.detail()),
                              msgbox::YesNoCancel, "Error!");
}

void ErrorDialog::tell(ErrorNotice notice, int value) {
    // The meaning of value depends on the notice: an error code, a plain number to print or a
    // count of taglines; the missing line notice ignores it.
    switch (notice) {
    case ErrorNotice::StartupFailure:
        screen_.messageBox(errors::genericText(value), msgbox::OkOnly, "");
        break;
    case ErrorNotice::ConfigMissingLine:
        screen_.messageBox("The config file is missing a line.  Please renter information",
                           msgbox::OkOnly, "Configuration Error");
        break;
    case ErrorNotice::TagLoadCode:
        // Numbers print with a leading blank where their sign would go.
        screen_.messageBox(" " + std::to_string(value), msgbox::OkOnly, "");
        break;
    case ErrorNotice::TooManyTags:
        // The second blank stands where the number's sign would go, as above: 900 gives "You have
        // loaded  900 taglines."
        screen_.messageBox("You have loaded  " + std::to_string(value) + " taglines." + CR +
                               "Please make your Tag Line Files Smaller.",
                           msgbox::OkOnly, "Oh no too many tags.");
        break;
    }
}
