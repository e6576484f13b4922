// TvxEINVOICE_MashallerFactory: picks the marshaller for a file by asking
// the formats' class-level detection tests in a fixed order (embedded CII
// invoice in a PDF, ZUGFeRD 1.0 PDF, FatturaPA, UBL, CII), or makes the one
// of a requested e-invoice type. The marshaller is bound to the caller's
// document; the caller owns it. Class methods only; keeps nothing between
// calls, safe on any thread (a document belongs to one thread at a time).
#pragma once

#include <memory>
#include <string>

#include "einvoice/marshaller.h"
#include "einvoice/model_enums.h"

class TvxEINVOICE_MashallerFactory {
 public:
  // The marshaller of the first test that accepts FilePath, with the
  // settings of its format (document filePath, LookALikePath the
  // installation's temporary folder, ...), Debug and DevLog; null when none
  // does. Traces only with Debug and a log; the tests trace to DevLog
  // themselves. An exception of a test passes on.
  static std::unique_ptr<TvxEINVOICEMarshaller> GetInstanceByPath(const std::u16string& FilePath,
                                                                  TvxEINVOICEDocument* EINVOICEDocument, bool Debug,
                                                                  TvxDevLog* DevLog);
  // ZUGFeRD: the ZUGFeRD 1.0 marshaller, FatturaPA: the FatturaPA one,
  // XRechnung: the CII one, each with Debug and DevLog; WithLookALike: null.
  static std::unique_ptr<TvxEINVOICEMarshaller> GetInstance(TvxEINVOICEDocument* EINVOICEDocument,
                                                            TvxEInvoiceType invoiceType, bool Debug,
                                                            TvxDevLog* DevLog);
};
