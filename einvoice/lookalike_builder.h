// TvxLookALikeBuilder: renders one e-invoice as a look-alike, a fixed-layout
// plain text of labelled lines, tab-separated columns and blank-padded
// values (the long English form, DocumentToText, or the short German form
// with the EN 16931 business-term numbers, DocumentToTextShort), and types
// that text onto PDF pages with the invoice's attachment files embedded
// (GeneratePDF). The script proxy makes one per rendering (Create,
// DocumentToText, GeneratePDF, free).
//
// The text operations append to InvoiceText and read the process-wide
// regional settings (short date format, decimal and thousands separators)
// and the ANSI code page; they change neither. DocumentToText rewrites the
// document's description and its line items' names and details into their
// wrapped plain text. GeneratePDF deletes each attachment file it embedded.
// One thread at a time; the document belongs to the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/classes/object.h"
#include "platform/datetime/date_time.h"

class TvxEINVOICEDocument;

// The type-library enumeration type of the conformance argument.
using TOleEnum = uint32_t;

class TvxLookALikeBuilder : public TObject {
 public:
  // InvoiceText starts empty; the page format is landscape until a text
  // operation chooses.
  TvxLookALikeBuilder(const std::u16string& APath, bool UsePDFA, TOleEnum Conformance, TvxEINVOICEDocument* ADocument);
  ~TvxLookALikeBuilder() override;
  TvxLookALikeBuilder(const TvxLookALikeBuilder&) = delete;
  TvxLookALikeBuilder& operator=(const TvxLookALikeBuilder&) = delete;

  // Appends the long look-alike of the document (landscape pages); false
  // without a document, which changes only the page format.
  bool DocumentToText();
  // Appends the short look-alike (portrait pages); false without a document,
  // which changes only the page format. The document is not changed.
  bool DocumentToTextShort();
  // Writes InvoiceText as a PDF at the path given to the constructor, with
  // the document's attachment files embedded (each file deleted once
  // embedded). 0 when saved; 28 when InvoiceText is blank (nothing
  // written); otherwise the first failing status of the PDF object (no PDF
  // saved). Exceptions of the PDF object pass on.
  int32_t GeneratePDF();

  TvxEINVOICEDocument* Document() const { return FDocument; }
  void SetDocument(TvxEINVOICEDocument* Value) { FDocument = Value; }
  // Kept for the caller; neither it nor UsePDFA changes the PDF, which is an
  // ordinary one.
  TOleEnum Conformance() const { return FConformance; }
  void SetConformance(TOleEnum Value) { FConformance = Value; }

  std::u16string InvoiceText;

 protected:
  bool LandscapeFormat() const { return FLandscapeFormat; }

  // --- The formatting rules of the look-alike texts ---

  // The value in the ANSI code page with every control character and every
  // character outside the look-alike character set made a blank, runs of
  // blanks folded and both ends trimmed.
  static std::u16string SanitizeValue(const std::u16string& Value);
  // Appends Tabs tabs, Label, Separator, the value and LineBreaks CR LF to
  // Text. The value is Default unsanitised when Value is empty, else Value
  // sanitised, padded in front with blanks to Width (never cut). Nothing at
  // all is appended when Value is empty and Default blank.
  static void AppendField(std::u16string& Text, int32_t Tabs, const std::u16string& Label,
                          const std::u16string& Separator, const std::u16string& Value, const std::u16string& Default,
                          int32_t Width, int32_t LineBreaks);
  // Default when Value is blank, else Value; padded in front to Width.
  static std::u16string PadFrontOrDefault(const std::u16string& Value, const std::u16string& Default, int32_t Width);
  // Number rounded half away from zero to four decimals and then to
  // Decimals, with the regional thousands and decimal separators, "-" in
  // front when negative, and Suffix.
  static std::u16string FormatAmount(double Number, int32_t Decimals, const std::u16string& Suffix);
  // A 0 becomes Replacement (ZeroToReplacement) or the empty text
  // (ZeroToEmpty); then a -1 becomes Replacement (MinusOneToReplacement) or
  // the empty text (MinusOneToEmpty); otherwise the number as FormatAmount
  // rounds it, without thousands separators, and Suffix.
  static std::u16string FormatFixedValue(double Number, double Replacement, bool ZeroToReplacement,
                                         bool MinusOneToReplacement, bool ZeroToEmpty, bool MinusOneToEmpty,
                                         int32_t Decimals, const std::u16string& Suffix);
  // The date in the regional short date format; empty (Default) for 0.
  static std::u16string DateOrEmpty(TDateTime Date);
  static std::u16string DateOrDefault(TDateTime Date, const std::u16string& Default);
  // Empty when Value is blank (Date is 0); else Label and the value padded
  // in front so that both fill Width.
  static std::u16string LabelledValue(const std::u16string& Label, const std::u16string& Value, int32_t Width);
  static std::u16string LabelledDate(const std::u16string& Label, TDateTime Date, int32_t Width);
  // Collects the detail items of a line item into lines of Text: the
  // buffer is written as one field line (two tabs) when Flush is set (the
  // buffer trimmed first) or it holds more than Limit characters, and then
  // restarts with Item; otherwise a non-blank Item joins the buffer after
  // five blanks.
  static void AddDetail(const std::u16string& Item, std::u16string& Buffer, int32_t Limit, std::u16string& Text,
                        bool Flush);
  // Text through HTMLToText (enclosed in "<xml>" and "</xml>", in the ANSI
  // code page), wrapped into lines of at most Width characters at blanks (a
  // word without a blank is cut with "-"), each line ending in CR LF.
  static std::u16string WrapPlainText(const std::u16string& Text, int32_t Width);
  static std::u16string RepeatText(const std::u16string& Text, int32_t Count);
  // The title line: the reader's name and the format and conformance level
  // of the document's type.
  std::u16string LookALikeTitle() const;

  // --- The further rules of the short look-alike ---

  // Value trimmed (Default when it is blank and UseDefault), cut to Width - 3
  // characters and "..." when longer than Width, padded with blanks behind
  // it (in front with RightAlign) to Width.
  static std::u16string FitColumn(const std::u16string& Value, const std::u16string& Default, bool UseDefault,
                                  int32_t Width, bool RightAlign);
  // Text (trimmed, CR LF as a blank, in the ANSI code page) split at blanks
  // into words and filled into Lines of at most Width characters where a
  // word allows; the number of lines.
  static int32_t SplitIntoLines(const std::u16string& Text, int32_t Width, std::vector<std::string>& Lines);
  // The lines of SplitIntoLines as a column: the first line, then up to
  // MaxLines in all after Indent blanks, each with CR LF, and Indent blanks
  // and "..." when there are more; Default and CR LF (UseDefault) or nothing
  // without lines.
  static std::u16string ColumnLines(const std::u16string& Text, int32_t MaxLines, const std::u16string& Default,
                                    bool UseDefault, int32_t Indent, int32_t Width);
  // The German name of a document type code (380 when Code is no integer);
  // empty for an unknown code.
  static std::u16string TypeCodeName(const std::u16string& Code);

 private:
  bool FUsePDFA;
  TOleEnum FConformance;
  bool FLandscapeFormat = true;
  std::u16string FPath;
  TvxEINVOICEDocument* FDocument;
  bool FDocumentGenerated = false;
};
