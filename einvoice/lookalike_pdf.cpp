// The look-alike PDF: the look-alike text typeset line by line in Courier on
// pages of one size, the attachment files of the invoice embedded, through
// the imaging SDK's PDF object.
#include <cstdint>
#include <string>
#include <string_view>

#include "einvoice/lookalike_builder.h"
#include "einvoice/model_document.h"
#include "einvoice/model_lists.h"
#include "foundation/vx_files.h"
#include "imaging/sdk_hooks.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/text/trim.h"

namespace {

using vx::imaging_sdk::GdPicturePDF;

constexpr int32_t kLookALikeBlankStatus = 28;
constexpr int32_t kLookALikeCourier = 1;
constexpr int32_t kLookALikeOriginTopLeft = 1;
constexpr int32_t kLookALikeMillimetre = 1;
constexpr double kLookALikeLeftX = 10;
constexpr double kLookALikeTopMargin = 10;
// Lines are measured at this size against the page width, whatever the
// drawing size.
constexpr float kLookALikeMeasureSize = 7;
constexpr std::u16string_view kLookALikeTabBlanks = u"       ";

// The page geometry of one orientation, in millimetres.
struct LookALikePage {
  double width;
  double height;
  double line_width;  // the greatest line width
  double page_end;    // a new page starts once y has reached it
  float text_size;
};

constexpr LookALikePage kLandscapePage = {297, 210, 297, 210, 8};
constexpr LookALikePage kPortraitPage = {215.9, 279.4, 215.9, 279.4, 10};

// Releases the SDK object on every way out.
class LookALikePdfRelease {
 public:
  explicit LookALikePdfRelease(GdPicturePDF& pdf) : pdf_(pdf) {}
  ~LookALikePdfRelease() {
    pdf_.ReleaseEventsTarget();
    pdf_.Dispose();
  }
  LookALikePdfRelease(const LookALikePdfRelease&) = delete;
  LookALikePdfRelease& operator=(const LookALikePdfRelease&) = delete;

 private:
  GdPicturePDF& pdf_;
};

// The typesetting state of one call: the current line, its y and the font.
class LookALikeTypesetter {
 public:
  LookALikeTypesetter(GdPicturePDF& pdf, const LookALikePage& page) : pdf_(pdf), page_(page) {}

  // The new document, its font, units and first page; a failing status.
  int32_t start() {
    if (const int32_t status = pdf_.NewPDF(); status != 0) return status;
    font_ = pdf_.AddStandardFont(kLookALikeCourier);
    pdf_.SetOrigin(kLookALikeOriginTopLeft);
    pdf_.SetMeasurementUnit(kLookALikeMillimetre);
    if (const int32_t status = pdf_.NewPage(static_cast<float>(page_.width), static_cast<float>(page_.height));
        status != 0)
      return status;
    line_height_ = pdf_.GetTextHeight(font_, page_.text_size) + 1.0;
    pdf_.SetTextSize(page_.text_size);
    y_ = kLookALikeTopMargin + line_height_;
    return 0;
  }

  // Typesets the text (line feeds already removed); a failing status.
  int32_t typeset(std::u16string_view text) {
    for (size_t at = 0; at < text.size();) {
      const std::u16string_view token = next_token(text, at);
      at += token.size();
      int32_t status = 0;
      switch (token.front()) {
        case u'\r':
          status = flush_line();
          break;
        case u'\f':
          status = flush_line();
          y_ += page_.height;
          break;
        case u'\t':
          line_ += kLookALikeTabBlanks;
          break;
        default:
          if (pdf_.GetTextWidth(font_, kLookALikeMeasureSize, line_ + std::u16string(token)) > page_.line_width) {
            status = flush_line();
            line_ = token;
          } else {
            line_ += token;
          }
      }
      if (status != 0) return status;
    }
    return flush_line();
  }

 private:
  // A carriage return, tab or form feed alone; otherwise the leading blanks
  // and the characters up to the next blank, carriage return, form feed or
  // tab.
  static std::u16string_view next_token(std::u16string_view text, size_t at) {
    const char16_t first = text[at];
    if (first == u'\r' || first == u'\t' || first == u'\f') return text.substr(at, 1);
    size_t end = at;
    while (end < text.size() && text[end] == u' ') ++end;
    while (end < text.size() && text[end] != u' ' && text[end] != u'\r' && text[end] != u'\f' && text[end] != u'\t')
      ++end;
    return text.substr(at, end - at);
  }

  // Draws the current line (a blank one only moves y), opening a new page
  // when y has reached the page end.
  int32_t flush_line() {
    if (vx::trim_view(line_).empty()) {
      line_.clear();
      y_ += line_height_;
      return 0;
    }
    if (y_ >= page_.page_end) {
      if (const int32_t status = pdf_.NewPage(static_cast<float>(page_.width), static_cast<float>(page_.height));
          status != 0)
        return status;
      y_ = kLookALikeTopMargin + line_height_;
      pdf_.SetTextSize(page_.text_size);
    }
    const int32_t status = pdf_.DrawText(font_, static_cast<float>(kLookALikeLeftX), static_cast<float>(y_), line_);
    if (status == 0) {
      line_.clear();
      y_ += line_height_;
    }
    return status;
  }

  GdPicturePDF& pdf_;
  const LookALikePage& page_;
  std::u16string font_;
  std::u16string line_;
  double line_height_ = 0;
  double y_ = 0;
};

}  // namespace

int32_t TvxLookALikeBuilder::GeneratePDF() {
  if (vx::trim_view(InvoiceText).empty()) return kLookALikeBlankStatus;
  std::u16string text = InvoiceText;
  std::erase(text, u'\n');
  if (vx::trim_view(text).empty()) return kLookALikeBlankStatus;

  vx::imaging::install_sdk_hooks();
  GdPicturePDF pdf;
  const LookALikePdfRelease release(pdf);
  LookALikeTypesetter typesetter(pdf, FLandscapeFormat ? kLandscapePage : kPortraitPage);
  if (const int32_t status = typesetter.start(); status != 0) return status;
  if (const int32_t status = typesetter.typeset(text); status != 0) return status;

  // Each file is deleted once it is embedded; the document keeps its record.
  if (FDocument != nullptr) {
    for (int32_t i = 0; i < FDocument->attachments.Count(); ++i) {
      const auto* attachment = vx::entry_at<TvxEINVOICEAttachment>(FDocument->attachments, i);
      if (const int32_t status = pdf.EmbedFile(attachment->FilePath, attachment->Description); status != 0)
        return status;
      TvxFiles::ForceDeleteFile(attachment->FilePath);
    }
  }
  return pdf.SaveToFile(FPath);
}
