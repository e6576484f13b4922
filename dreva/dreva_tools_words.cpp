// TvxDrevaTools: the word and token lists of a page text that the key-word
// search compares with, and the blob list of a document (see
// vx_dreva_tools.h).
#include <string>
#include <string_view>
#include <unordered_set>

#include "dreva/vx_dreva_tools.h"
#include "foundation/case_copy.h"
#include "foundation/vx_files.h"
#include "platform/files/file_attributes.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/last_error.h"

namespace {

// The blank, ! " ' ( ) , / : ; < = > ? [ \ ] { } and every character below
// 32 end a word; no other character does.
constexpr bool is_word_separator(char16_t c) {
  if (c < 32) return true;
  switch (c) {
    case u' ':
    case u'!':
    case u'"':
    case u'\'':
    case u'(':
    case u')':
    case u',':
    case u'/':
    case u':':
    case u';':
    case u'<':
    case u'=':
    case u'>':
    case u'?':
    case u'[':
    case u'\\':
    case u']':
    case u'{':
    case u'}':
      return true;
    default:
      return false;
  }
}

// True for a word made of one character, once or repeated ("a", "---").
bool is_one_character_repeated(std::u16string_view word) {
  return word.find_first_not_of(word.front()) == std::u16string_view::npos;
}

}  // namespace

bool TvxDrevaTools::CompileWordList(const std::u16string& Source, TvxDrevaWords& Words, int32_t MinLength,
                                    int32_t MaxLength) {
  Words.clear();
  try {
    // Every stored word is a piece of Source, so the duplicate test looks
    // words up by views into it instead of searching the list.
    std::unordered_set<std::u16string_view> stored;
    const std::u16string_view text(Source);
    const size_t n = text.size();
    constexpr size_t kNoWord = std::u16string_view::npos;
    size_t start = kNoWord;
    int32_t start_column = 0;
    int32_t line = 1;
    int32_t column = 0;
    // Position n stands for the blank appended to close a final word.
    for (size_t i = 0; i <= n; ++i) {
      const char16_t c = i < n ? text[i] : u' ';
      ++column;
      const bool separator = is_word_separator(c);
      if (start == kNoWord) {
        if (!separator) {
          start = i;
          start_column = column;
        }
      } else if (separator) {
        std::u16string_view word = text.substr(start, i - start);
        if (word.back() == u'.') word.remove_suffix(1);
        if (!word.empty() && word.front() == u'.') word.remove_prefix(1);
        const auto length = static_cast<int64_t>(word.size());
        if (length > 0 && length >= MinLength && length <= MaxLength && !is_one_character_repeated(word) &&
            stored.insert(word).second) {
          Words.push_back(TvxDrevaWord{std::u16string(word), start_column, line, static_cast<int32_t>(start + 1)});
        }
        start = kNoWord;
      }
      if (c == u'\n') {
        ++line;
        column = 0;
      }
    }
    return true;
  } catch (...) {
    vx::record_current_exception("compile word list");
    return false;
  }
}

bool TvxDrevaTools::CompileTokenList(const std::u16string& Source, TvxDrevaWords& Words, int32_t TokenLength) {
  Words.clear();
  if (TokenLength <= 0) return true;  // every token would be empty
  const std::u16string text = Source + u"\r\n";
  const auto token_length = static_cast<size_t>(TokenLength);
  size_t line_start = 0;
  int32_t row = 1;
  while (line_start < text.size()) {
    const size_t line_end = text.find(u"\r\n", line_start);
    const size_t line_length = line_end - line_start;
    const size_t last = line_length > token_length ? line_length - token_length + 1 : 1;
    for (size_t j = 1; j <= last; ++j) {
      const size_t from = line_start + j - 1;
      const size_t length = std::min(token_length, line_end - from);
      if (length == 0) continue;
      Words.push_back(
          TvxDrevaWord{text.substr(from, length), static_cast<int32_t>(j), row, static_cast<int32_t>(from + 1)});
    }
    line_start = line_end + 2;
    ++row;
  }
  return true;
}

bool TvxDrevaTools::AddBlob(const std::u16string& FileName, const std::u16string& Name, const std::string& Data,
                            TvxDataOrigin Origin, TvxDocumentBlobs& BlobList) {
  size_t slot = 0;
  while (slot < BlobList.size() && BlobList[slot].Active) ++slot;
  try {
    if (slot == BlobList.size()) BlobList.emplace_back();
    TvxDocumentBlob& blob = BlobList[slot];
    blob.FileName = FileName;
    blob.Name = Name.empty() && !FileName.empty() ? TvxFiles::ExtractPureFileName(FileName) : Name;
    blob.Data = Data;
    blob.Origin = Origin;
    blob.Extension = UpperCaseCopy(vx::extract_file_ext(FileName));
    blob.MimeType = UpperCaseCopy(TvxFiles::GetMIMEType(FileName, u""));
    if (Data.empty()) {
      blob.Size = static_cast<uint32_t>(TvxFiles::GetSizeOfFile(FileName));
      // A file that cannot be found reports the attribute word with every bit set.
      const int32_t attributes = FileName.empty() ? -1 : FileGetAttr(FileName);
      blob.Attributes = static_cast<uint16_t>(attributes < 0 ? 0xFFFF : attributes);
    } else {
      blob.Size = static_cast<uint32_t>(Data.size());
      blob.Attributes = 0;
    }
    blob.Active = true;
    return true;
  } catch (...) {
    vx::record_current_exception("add blob");
    return false;
  }
}

bool TvxDrevaTools::RemoveBlob(int32_t BlobId, TvxDocumentBlobs& BlobList) {
  if (BlobId < 0 || static_cast<size_t>(BlobId) >= BlobList.size()) return false;
  TvxDocumentBlob& blob = BlobList[static_cast<size_t>(BlobId)];
  blob.Active = false;
  blob.FileName.clear();
  blob.Data.clear();
  blob.Extension.clear();
  blob.MimeType.clear();
  blob.Name.clear();
  blob.Origin = vxDO_Unknown;
  blob.Size = 0;
  return true;
}
