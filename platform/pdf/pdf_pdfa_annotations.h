// The annotations of a page made fit for PDF/A by the conversion
// (pdf_pdfa_convert.cpp): those PDF/A allows stay, printed, with a normal
// appearance of the form their kind needs; those it does not allow (3D,
// Sound, Screen, Movie, kinds outside the PDF standard) are drawn into the
// page's content from their normal appearance and go; hidden ones and
// those without appearance go. Inside platform/pdf only; one call per page,
// on the document's thread.
#pragma once

#include <set>
#include <vector>

#include "platform/pdf/pdf_internal.h"

namespace vx::pdf::detail {

// Cleans the page's /Annots; the annotations that went (and the popups of
// those) are added to `removed`, for the form's field list.
void convert_page_annotations(QPDF& qpdf, QPDFObjectHandle page, std::set<QPDFObjGen>& removed);

// The appearances qpdf generated for fields hold their text only through a
// token filter that writes it once, at the first read of the stream: the
// page scans read it before the save, which then wrote an empty field.
// Each such appearance of the pages' widgets is replaced by a stream of
// the text it gives.
void fix_generated_appearances(QPDF& qpdf, const std::vector<QPDFObjectHandle>& pages);

// The annotation kinds PDF/A allows: those of the PDF standard but 3D,
// Sound, Screen and Movie.
bool pdfa_annotation_kind_allowed(QPDFObjectHandle subtype);

// Whether the annotation is a widget of a button field (its own /FT or
// an ancestor field's).
bool annotation_is_button(QPDFObjectHandle annotation);

}  // namespace vx::pdf::detail
