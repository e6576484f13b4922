/*
 * Builds document URIs, takes them apart and joins URL paths, all by plain string work. Parsing
 * eats a working copy from the left: take_segment cuts off repository, id and version in turn, so
 * the order of those calls must be the order of the parts.
 */
#include "queue/document_uri.h"

#include "foundation/case_copy.h"
#include "foundation/vx_conversion.h"
#include "platform/text/text_convert.h"

namespace {

// The text before the next "/" of rest (all of it when there is none); it
// is taken off rest together with the "/".
std::u16string take_segment(std::u16string& rest) {
  const size_t slash = rest.find(u'/');
  std::u16string segment = rest.substr(0, slash);
  // With no slash left the whole rest goes, and the next call gives an empty segment.
  rest.erase(0, slash == std::u16string::npos ? rest.size() : slash + 1);
  return segment;
}

}  // namespace

std::u16string BuildDocumentUri(const std::u16string& Repository, const TIdType& Id, int32_t Version) {
  return u"doc://" + Repository + u"/" + Id.text() + u"/" + vx::ansi_to_utf16(std::to_string(Version));
}

bool ParseDocumentUri(const std::u16string& Uri, std::u16string& Repository, TIdType& Id, int32_t& Version) {
  std::u16string rest = Uri + u"/";
  const size_t scheme_end = rest.find(u"://");
  if (scheme_end != std::u16string::npos) rest.erase(0, scheme_end + 3);
  Repository = take_segment(rest);
  Id = TIdType(take_segment(rest));
  Version = static_cast<int32_t>(TvxConversion::StrToInt(take_segment(rest), 1));
  return true;
}

std::u16string JoinUrlPath(const std::u16string& Head, const std::u16string& Tail) {
  if (Head.empty()) return {};
  std::u16string head = UpperCaseCopy(Head);
  if (head.front() != u'/') head.insert(0, 1, u'/');
  // A Head of "/" alone shrinks to nothing here, which leaves just the tail.
  if (head.back() == u'/') head.pop_back();
  std::u16string tail = Tail;
  if (!tail.empty()) {
    if (tail.front() != u'/') tail.insert(0, 1, u'/');
    if (tail.back() == u'/') tail.pop_back();
  }
  return head + tail;
}
