// The document URI ("doc://" repository "/" id "/" version) of the exchange
// formats and the origin path that the TULM server gives documents it moves
// into the queue. Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/records_basic.h"

std::u16string BuildDocumentUri(const std::u16string& Repository, const TIdType& Id, int32_t Version);
// Everything up to the first "://" is dropped, then repository, id (first
// 32 characters, ANSI code page) and version follow, each ended by "/" or
// the end. A missing version is 0, one that is no whole number 1. Always
// true.
bool ParseDocumentUri(const std::u16string& Uri, std::u16string& Repository, TIdType& Id, int32_t& Version);
// "/" + Head in upper case + "/" + Tail, each without a trailing "/"
// ("vxtulm/", "inbox/" give "/VXTULM/inbox"); an empty Head gives "".
std::u16string JoinUrlPath(const std::u16string& Head, const std::u16string& Tail);
