#pragma once

namespace qhkj::platform {

// Makes the process handle text as UTF-8: when its character-type locale is not UTF-8 (a bare C
// locale, or a wanted locale that is not installed) that category switches to C.UTF-8, so Chinese
// in window titles (WM_NAME) and file names still shows. True when text is UTF-8 afterwards.
bool ensureUtf8Text();

// Whether the process's character-type locale is UTF-8.
bool textIsUtf8();

} // namespace qhkj::platform
