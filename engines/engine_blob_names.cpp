// TvxEngineManager: the name templates of the conversion's files
// (see vx_engine_manager.h). The placeholders read BlobNamePrefix and
// BlobNameFields, which the running conversion sets, so every routine here
// holds EngineCallLock; the default templates have their own leaf lock.
#include <algorithm>
#include <mutex>
#include <string>

#include "engines/vx_engine_manager.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_types.h"
#include "platform/files/path_parts.h"
#include "platform/text/text_convert.h"

// Turns a template with %name placeholders into the file or view name of a blob. The placeholder
// list is built first and kept in the shared BlobNamePlaceholders, then applied to the template
// pair by pair, and CheckDefaultPlaceHolders handles the result last. Routines call each other
// with EngineCallLock already held, so that lock has to be re-entrant. The default templates sit
// behind BlobTemplateLock, under which no other lock is taken, so they can be read with or without
// the call lock.
void TvxEngineManager::BuildBlobNamePlaceholders(const std::u16string& FirstFileName,
                                                 const std::u16string& FirstViewName) {
  std::lock_guard call(EngineCallLock);
  std::vector<std::u16string> pairs;
  pairs.push_back(u"firstfilename=" + FirstFileName);
  pairs.push_back(u"firstviewname=" + FirstViewName);
  for (const TvxDocumentField& field : BlobNameFields) {
    // A field without a name is skipped, as its placeholder would be a bare "%" and match in front
    // of every other one.
    if (!field.Name.empty()) pairs.push_back(field.Name + u"=" + TvxTypes::VarToStrExt(field.Value));
  }
  // Longest names first, so that a name that begins with a shorter one is
  // replaced before the shorter one can spoil it.
  const auto name_length = [](const std::u16string& pair) { return pair.find(u'='); };
  // With fields "invoice" and "invoiceno", "%invoiceno" is handled first; otherwise "%invoice"
  // would match inside it and leave "no" behind. Being stable, the sort keeps the two built-in
  // pairs ahead of fields with equally long names.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [&](const std::u16string& a, const std::u16string& b) { return name_length(a) > name_length(b); });
  BlobNamePlaceholders = std::move(pairs);
}

std::u16string TvxEngineManager::ApplyBlobNamePlaceholders(const std::u16string& Template) {
  std::lock_guard call(EngineCallLock);
  std::u16string text = Template;
  for (const std::u16string& pair : BlobNamePlaceholders) {
    const size_t eq = pair.find(u'=');
    const std::u16string name = pair.substr(0, eq);
    // The split is at the first "=", so "a=b=c" gives name "a" and value "b=c". Without the npos
    // test, eq + 1 would wrap to 0 and the whole pair would become the value.
    const std::u16string value = eq == std::u16string::npos ? std::u16string() : pair.substr(eq + 1);
    text = TvxStrings::ReplaceW(text, u"%" + name, value, true);
  }
  return text;
}

std::u16string TvxEngineManager::ExpandBlobNameTemplate(const std::u16string& Template,
                                                        const std::u16string& FirstFileName,
                                                        const std::u16string& FirstViewName) {
  // Held over both steps, so that no other thread can replace the placeholder list between
  // building and applying it.
  std::lock_guard call(EngineCallLock);
  BuildBlobNamePlaceholders(FirstFileName, FirstViewName);
  return TvxStrings::CheckDefaultPlaceHolders(ApplyBlobNamePlaceholders(Template), u"", u"");
}

std::u16string TvxEngineManager::GetBlobViewName(int32_t Index, const std::u16string& FileName,
                                                 const std::u16string& ViewName) {
  std::lock_guard call(EngineCallLock);
  // Index counts from 0 and the number from 1. Widening before the addition keeps the largest
  // Index from overflowing.
  const std::u16string number = vx::utf8_to_utf16(std::to_string(static_cast<int64_t>(Index) + 1));
  std::u16string file_name = vx::extract_file_name(FileName);
  std::u16string view_name = ViewName;
  // The first blob keeps its names unchanged; Index 2 turns view "page" into the prefix plus
  // "page-3". Empty names stay empty instead of becoming a bare "-3".
  if (!view_name.empty() && Index > 0) view_name = BlobNamePrefix + view_name + u"-" + number;
  if (!file_name.empty() && Index > 0) file_name = TvxFiles::ExtractPureFileName(file_name) + u"-" + number;
  return ExpandBlobNameTemplate(GetDefaultBlobViewNameTemplate(), file_name, view_name);
}

std::u16string TvxEngineManager::GetDefaultBlobNameTemplate() {
  // The template is returned by value, so the caller's copy stays unaffected by a later Set call.
  std::lock_guard templates(BlobTemplateLock);
  return DefaultBlobNameTemplate;
}

void TvxEngineManager::SetDefaultBlobNameTemplate(const std::u16string& Template) {
  std::lock_guard templates(BlobTemplateLock);
  DefaultBlobNameTemplate = Template;
}

std::u16string TvxEngineManager::GetDefaultBlobViewNameTemplate() {
  std::lock_guard templates(BlobTemplateLock);
  return DefaultBlobViewNameTemplate;
}

void TvxEngineManager::SetDefaultBlobViewNameTemplate(const std::u16string& Template) {
  std::lock_guard templates(BlobTemplateLock);
  DefaultBlobViewNameTemplate = Template;
}
