// Message boxes. Headless (no video, or SDL's dummy driver) the text goes to standard error
// and the default answer is taken. Tests may capture the boxes with a sink of their own.
#pragma once
#include <functional>
#include <string>

enum DialogKind { DIALOG_INFO = 0, DIALOG_WARNING = 1, DIALOG_ERROR = 2 };

// Shows a modal box with one OK button.
void Dialog_MessageBox(const std::string& caption, const std::string& text, DialogKind kind);

using DialogSink = std::function<void(const std::string& caption, const std::string& text, DialogKind kind)>;
// Replaces where boxes go (an empty sink restores the real boxes).
void Dialog_SetSink(DialogSink sink);
