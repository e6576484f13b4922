// The proxy as scripts see it: a Pascal script through the script engine,
// with the class defined by DefineEInvoiceProxyClass, reads what C++ reads;
// objects of the model that a script keeps give the freed-object error once
// their owner freed them, and a document given to two proxies is freed once.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "einvoice/model_lists.h"
#include "einvoice/proxy_script_binding.h"
#include "einvoice/proxy_test_util.h"
#include "platform/script/engine.h"
#include "platform/script/script_test_util.h"
#include "platform/text/text_convert.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::script::Engine;
using vx::script::testing::error_of;
using vx::test::u8;

using ProxyScript = vx::test::ProxyTest;

// An engine with the proxy class, defined twice as a second publication
// would do it.
class ProxyEngine {
 public:
  // Both calls must leave one usable class in the engine. The second finds the class known and
  // must keep it as it is, so every test below also covers repeated definition.
  ProxyEngine() {
    DefineEInvoiceProxyClass(engine_);
    DefineEInvoiceProxyClass(engine_);
  }
  // Gives back what the script assigned to its Result variable; the tests unpack that array by
  // position.
  Variant run(const std::u16string& source) {
    engine_.SetSourceCode(source);
    return engine_.Execute();
  }
  // Runs the source for its error instead of its result. A script that ends normally shows up as
  // the text "(no error)", which the ownership check below relies on.
  std::u16string error(const std::u16string& source) {
    engine_.SetSourceCode(source);
    return error_of(engine_);
  }

 private:
  Engine engine_;
};

TEST_F(ProxyScript, AScriptReadsWhatCppReads) {
  TvxEINVOICEDocumentProxy cpp;
  ASSERT_EQ(cpp.LoadFromFile(vx::test::kProxyCiiSample), 0);
  // The script reads the line items at positions 0 and 1, so the sample must hold at least two.
  ASSERT_GT(cpp.GetLineItemCount(), 1);
  // The script selects payment term 0 and writes its description, which needs an existing term.
  ASSERT_GT(cpp.GetTermsOfPaymentCount(), 0);

  ProxyEngine engine;
  // LineName and LineTotalAmount answer for the line chosen by LineIndex, so the loop sets the
  // index before each pair of reads. Everything is gathered into Result before P.Free, because D
  // and its members end with the proxy.
  const Variant result = engine.run(
      u"P := TvxEINVOICEDocumentProxy.Create;\n"
      u"Status := P.LoadFromFile('" +
      vx::test::kProxyCiiSample +
      u"');\n"
      u"N := P.GetLineItemCount;\n"
      u"Names := VarArrayCreate([0, N - 1], varVariant);\n"
      u"Totals := VarArrayCreate([0, N - 1], varVariant);\n"
      u"for I := 0 to N - 1 do\n"
      u"begin\n"
      u"  P.LineIndex := I;\n"
      u"  Names[I] := P.LineName;\n"
      u"  Totals[I] := P.LineTotalAmount;\n"
      u"end;\n"
      u"Issued := P.IssueDate;\n"
      u"D := P.Document;\n"
      u"P.PaymentTermsIndex := 0;\n"
      u"P.PaymentTermsDesc := '#SKONTO#TAGE=14#PROZENT=2#';\n"
      u"Result := [Status, Names, Totals, VarType(Issued), Issued, D.documentId, D.seller.name,\n"
      u"           D.lineItems.Objects[0].name, D.lineItems.Get('1').name, D.lineItems.Strings[1],\n"
      u"           P.PaymentTermsTypeId, VarType(D.issueDate)];\n"
      u"P.Free;");
  const auto items = result.array_items();
  // The positions follow the Result list: 0 status, 1 names, 2 totals, 3 and 4 the issue date's
  // type and value, 5 to 9 the model read through D, 10 the term type, 11 the type of the model's
  // own date.
  ASSERT_EQ(items.size(), 12u);
  EXPECT_EQ(items[0].to_int32(), 0);
  const auto names = items[1].array_items();
  const auto totals = items[2].array_items();
  ASSERT_EQ(static_cast<int32_t>(names.size()), cpp.GetLineItemCount());
  for (int32_t i = 0; i < cpp.GetLineItemCount(); ++i) {
    SCOPED_TRACE(i);
    cpp.SetLineIndex(i);
    EXPECT_EQ(names[static_cast<size_t>(i)].to_string(), cpp.LineName());
    EXPECT_EQ(totals[static_cast<size_t>(i)].to_double(), cpp.LineTotalAmount());
  }
  EXPECT_EQ(items[3].to_int32(), 7);  // a date
  EXPECT_EQ(items[4].to_double(), cpp.IssueDate());
  // Without this check, the comparison above would also pass if both sides had read no date.
  EXPECT_NE(cpp.IssueDate(), 0);
  EXPECT_EQ(items[5].to_string(), cpp.DocumentID());
  EXPECT_EQ(items[6].to_string(), cpp.SellerName());
  EXPECT_FALSE(cpp.SellerName().empty());
  // The model was read by position and by key, while the C++ proxy reads through its line index,
  // so the index moves to the matching line before each comparison.
  cpp.SetLineIndex(0);
  EXPECT_EQ(items[7].to_string(), cpp.LineName());
  cpp.SetLineIndex(1);
  EXPECT_EQ(items[8].to_string(), cpp.LineName());
  // Keys count from zero like positions: the second line item has the key "1", which is why
  // Get('1') above matched line index 1.
  EXPECT_EQ(items[9].to_string(), u"1");
  // Compared with a literal and not with the C++ proxy, since only the script's proxy had its term
  // description replaced.
  EXPECT_EQ(items[10].to_int32(), -1);
  EXPECT_EQ(items[11].to_int32(), 7);
}

TEST_F(ProxyScript, ObjectsOfAFreedDocumentGiveTheFreedObjectError) {
  ProxyEngine engine;
  // Common start of each script: it keeps the document, a direct member, the list and a list
  // element in variables, so that each outlives its owner in the script.
  const std::u16string load = u"P := TvxEINVOICEDocumentProxy.Create; P.LoadFromFile('" + vx::test::kProxyCiiSample +
                              u"');\nD := P.Document; S := D.seller; L := D.lineItems; E := L.Objects[0];\n";
  // The error names the class of the object that was touched, not that of the document whose
  // release freed it.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"X := D.documentId;", u"access to a freed object of class TvxEINVOICEDocument"},
      {u"X := S.name;", u"access to a freed object of class TvxEINVOICESeller"},
      {u"X := L.Count;", u"access to a freed object of class TvxObjectHashList"},
      {u"X := E.name;", u"access to a freed object of class TvxEINVOICELineItem"},
  };
  for (const auto& [access, error] : cases) {
    SCOPED_TRACE(u8(access));
    // A second load frees the first document.
    EXPECT_EQ(engine.error(load + u"P.LoadFromFile('" + vx::test::kProxyCiiSample + u"');\n" + access), error);
    // Freeing the proxy frees its document.
    EXPECT_EQ(engine.error(load + u"P.Free;\n" + access), error);
  }
  // The document belongs to the proxy: a script cannot free it.
  EXPECT_NE(engine.error(u"P := TvxEINVOICEDocumentProxy.Create; P.LoadFromFile('" + vx::test::kProxyCiiSample +
                         u"'); P.Document.Free;"),
            u"(no error)");
}

TEST_F(ProxyScript, ADocumentGivenToTwoProxiesIsFreedOnce) {
  ProxyEngine engine;
  // The first three values are collected while A still owns the document; the rest are read after
  // A.Free. B.Free at the end would free the document a second time if B took it for its own.
  const Variant result =
      engine.run(u"A := TvxEINVOICEDocumentProxy.Create; A.LoadFromFile('" + vx::test::kProxyCiiSample +
                 u"');\n"
                 u"B := TvxEINVOICEDocumentProxy.Create; B.Document := A.Document;\n"
                 u"Before := [B.DocumentID = A.DocumentID, B.IsDocumentCreated, B.OwnObject];\n"
                 u"A.Free;\n"
                 u"Result := [Before, B.DocumentID, B.GetLineItemCount, Assigned(B.Document)];\n"
                 u"B.Free;");
  EXPECT_EQ(vx::script::testing::items_text(result.array_items()[0]), "True,False,True");
  const auto items = result.array_items();
  // Once A has freed the document, B must behave as a proxy without one: empty ID, no lines and an
  // unassigned Document, with no error raised.
  EXPECT_EQ(items[1].to_string(), u"");
  EXPECT_EQ(items[2].to_int32(), 0);
  EXPECT_FALSE(items[3].to_bool());
}

}  // namespace
