// The clipboard's text. Headless the clipboard is the program's own, so tests can fill it.
#pragma once
#include <string>

// The clipboard's text; empty when it holds none.
std::string Clipboard_GetText();
void Clipboard_SetText(const std::string& text);
