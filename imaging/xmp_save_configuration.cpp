// TvxSaveConfiguration: the options of PDF output (see vx_xmp.h).
#include "foundation/vx_hash_lists.h"
#include "imaging/vx_xmp.h"

namespace {

void add_reader_fonts(TStringList& fonts) {
  for (const char16_t* name : {u"Courier", u"Times New Roman", u"Helvetica", u"Symbol", u"Zapf Dingbats"})
    fonts.Add(name);
}

}  // namespace

TvxSaveConfiguration::TvxSaveConfiguration() : fFontReplaceTable(std::make_unique<TvxSimpleHashMap>()) {
  add_reader_fonts(fDefaultPDFReaderFonts);
}

TvxSaveConfiguration::TvxSaveConfiguration(std::unique_ptr<TvxSimpleHashMap> AFontReplaceTable,
                                           const std::u16string& ADefaultFont, bool ASaveAlwaysAsPDFA,
                                           bool AReplaceOnlyWhenNotInstalled, bool AErrorReplFontNotAviable)
    : fFontReplaceTable(std::move(AFontReplaceTable)),
      fUserDefaultFont(ADefaultFont),
      fSaveAlwaysAsPDFA(ASaveAlwaysAsPDFA),
      fReplaceOnlyWhenNotInstalled(AReplaceOnlyWhenNotInstalled),
      fErrorReplFontNotAviable(AErrorReplFontNotAviable) {
  add_reader_fonts(fDefaultPDFReaderFonts);
}

TvxSaveConfiguration::TvxSaveConfiguration(bool setAuthor, bool setCreator, bool xmlFileInclude, bool setMetaData,
                                           bool setPrivatTags)
    : TvxSaveConfiguration() {
  fSetAuthor = setAuthor;
  fSetCreator = setCreator;
  fFileInclude = xmlFileInclude;
  fSetMetaData = setMetaData;
  fPrivateTags = setPrivatTags;
}

TvxSaveConfiguration::TvxSaveConfiguration(bool setMetadata, bool alwaysPdfa, bool fileInclude)
    : TvxSaveConfiguration() {
  fSetAuthor = setMetadata;
  fSetCreator = setMetadata;
  fSetMetaData = setMetadata;
  fSaveAlwaysAsPDFA = alwaysPdfa;
  fFileInclude = fileInclude;
  fPrivateTags = false;
}

TvxSaveConfiguration::~TvxSaveConfiguration() = default;

void TvxSaveConfiguration::fontReplaceTable(std::unique_ptr<TvxSimpleHashMap> value) {
  fFontReplaceTable = std::move(value);
}
