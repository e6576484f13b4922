// Rules for the parts of a file name that come from outside: the extension
// of an uploaded blob and of a queue blob's temp file. Used by the HTTP
// uploads and the document pipeline. Stateless; safe on any thread.
#pragma once

#include <string_view>

// True for "." followed by 1 to 16 ASCII letters, digits, "-" or "_": an
// extension that can never name another folder or hide a second name.
bool IsPlainExtension(std::u16string_view Extension);
