// Loading Dreva projects from the configuration store: defaults and
// fallbacks of the project values, processors, character mappings,
// mapping scheme, table and subject fields, template, resources,
// failures and LoadProjects (the SQLite runs).
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "dreva/dreva_projects.h"
#include "dreva/dreva_storage_test_util.h"
#include "foundation/vx_base64.h"
#include "runtime/vx_console_tools.h"

namespace {

using vx::test::u8;

// Gives the storage tests an optional logging target. A test that wants to look at log lines calls
// console_tools() before the load; the others leave the toolkit's ConsoleTools as the base fixture
// set it.
class DrevaLoad : public DrevaStorageTest {
 protected:
  void TearDown() override {
    // The toolkit holds only a raw pointer, so it is detached before the console is destroyed, and
    // both happen before the base class tears down.
    if (console_) tools().ConsoleTools = nullptr;
    console_.reset();
    DrevaStorageTest::TearDown();
  }
  // Quiet console tools (no log file, no console output) as the toolkit's
  // logging target; their IntLog keeps the lines.
  TvxConsoleTools& console_tools() {
    // The returned reference lives until TearDown or until a second call, which replaces the
    // console.
    console_ = std::make_unique<TvxConsoleTools>(false);
    console_->LogToFile = false;
    console_->AsService = true;
    tools().ConsoleTools = console_.get();
    return *console_;
  }

 private:
  std::unique_ptr<TvxConsoleTools> console_;
};
// The tests are value-parameterized, so none of the bodies below would run without an
// instantiation of the suite.
VX_INSTANTIATE_SQLITE_ONLY(DrevaLoad);

// Accepts exactly 32 hexadecimal digits in either case; braces or dashes make it fail.
bool is_new_id(const std::string& id) {
  if (id.size() != 32) return false;
  // The cast is needed because isxdigit is undefined for negative values, which a plain char can
  // hold.
  for (char c : id)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Nothing is stored for "Fresh" beforehand, so every value checked after the load is a default,
// apart from the id, which is new.
TEST_P(DrevaLoad, ProjectWithoutNodeIsCreatedWithNewIdAndDefaults) {
  TvxDrevaProject project;
  // The three flags are LoadTemplate, BaseConfigOnly and design mode, in this order; the template
  // and key word tests below switch them one by one.
  ASSERT_TRUE(tools().LoadProject(u"Fresh", project, true, false, false)) << u8(tools().Message);
  EXPECT_TRUE(is_new_id(project.Id().str())) << project.Id().str();
  // The id must be in the store too and not just in memory, or the second load at the end could
  // not find the same one.
  EXPECT_EQ(u8(text(project_node(u"Fresh"), u"Id")), project.Id().str());
  EXPECT_TRUE(project.Active());
  // The name does not fall back to the name of the node.
  EXPECT_EQ(u8(project.Name()), "");
  EXPECT_TRUE(project.Forms.empty());
  // The size is asserted, not just expected, because the next lines index the vector and must not
  // run on an empty one.
  ASSERT_EQ(project.Recognition.Processors.size(), 1u);
  EXPECT_EQ(project.Recognition.Processors[0].Engine, vxRE_Orpalis);
  EXPECT_EQ(u8(project.Recognition.Processors[0].Languages), "");
  EXPECT_EQ(u8(project.VirtualSplitting.Separator), "|");
  EXPECT_EQ(project.PDF.RenderQuality, 300);
  EXPECT_EQ(u8(project.LanguageDefault()), "DE");
  EXPECT_EQ(project.Recognition.MaxAlternativeValues, 20);
  EXPECT_EQ(project.ExportSettings.QueueTask, vxQT_Export);
  EXPECT_TRUE(project.ClassifyActive());
  EXPECT_TRUE(project.PDF.AutoRotate);
  EXPECT_TRUE(project.Scripting.PreCompiling);
  EXPECT_FALSE(project.ReadOnly());
  EXPECT_EQ(project.Barcode.Settings.MaxLength, 99);
  EXPECT_EQ(project.FieldOutput, vxRFO_All);
  // A second load keeps the id written by the first.
  TvxDrevaProject again;
  ASSERT_TRUE(tools().LoadProject(u"Fresh", again, true, false, false));
  EXPECT_EQ(again.Id().str(), project.Id().str());
}

// Stored values of other data types convert to the row's kind; texts that
// stand for members map as the tables say.
TEST_P(DrevaLoad, StoredValuesConvertToTheirKind) {
  const std::u16string node = project_node(u"Kinds");
  set(node, u"Name", Variant(u"Kinds"));
  set(node, u"Active", Variant(u"True"));           // a Boolean stored as text
  set(node, u"PDFRenderQuality", Variant(u"150"));  // a number stored as text
  set(node, u"RecoPageLimit", Variant(int32_t{7}));
  set(node, u"OptimizeImage", Variant(int32_t{1}));
  set(node, u"Id", Variant(u"0123456789ABCDEF0123456789ABCDEF-TOO-LONG"));
  set(node, u"QueueTask", Variant(u" dreva "));
  set(node, u"FieldOutput", Variant(u"mixed"));
  set(node, u"VirtualSplitSeparator", Variant(u""));
  set(node, u"EnhancedBarcodeOptions", Variant(true));
  TvxDrevaProject project;
  // This project object is used for both loads of the test, so the second one also shows that old
  // values do not linger.
  ASSERT_TRUE(tools().LoadProject(u"Kinds", project, false, false, false)) << u8(tools().Message);
  EXPECT_EQ(u8(project.Name()), "Kinds");
  EXPECT_TRUE(project.Active());
  EXPECT_EQ(project.PDF.RenderQuality, 150);
  EXPECT_EQ(project.Recognition.PageLimit, 7);
  EXPECT_TRUE(project.OptimizeImages());
  // Just the first 32 characters of the stored id are taken; "-TOO-LONG" is dropped.
  EXPECT_EQ(project.Id().str(), "0123456789ABCDEF0123456789ABCDEF");
  // The stored " dreva " matches in spite of its blanks and its lower case.
  EXPECT_EQ(project.ExportSettings.QueueTask, vxQT_Dreva);
  EXPECT_EQ(project.FieldOutput, vxRFO_Mixed);
  // A separator stored as an empty text counts as not given and yields the default "|".
  EXPECT_EQ(u8(project.VirtualSplitting.Separator), "|");
  EXPECT_TRUE(project.Barcode.Settings.Advanced);  // "AdvancedBarcodeOptions" falls back
  // Nothing is stored for the scan direction, the minimum length or the start/stop check, so these
  // three are defaults.
  EXPECT_EQ(project.Barcode.Settings.ScanDirection, 255);
  EXPECT_EQ(project.Barcode.Settings.MinLength, 3);
  EXPECT_TRUE(project.Barcode.Settings.CheckCode39StartStopChar);

  set(node, u"QueueTask", Variant(u"Archive"));
  set(node, u"FieldOutput", Variant(u"internal"));
  set(node, u"AdvancedBarcodeOptions", Variant(false));
  ASSERT_TRUE(tools().LoadProject(u"Kinds", project, false, false, false));
  // "Archive" and "internal" end in the defaults, and the vxQT_Dreva and vxRFO_Mixed of the first
  // load do not survive.
  EXPECT_EQ(project.ExportSettings.QueueTask, vxQT_Export);
  EXPECT_EQ(project.FieldOutput, vxRFO_All);
  // "EnhancedBarcodeOptions" is still stored as true. It is a fallback for a missing
  // "AdvancedBarcodeOptions" only, so the stored false wins.
  EXPECT_FALSE(project.Barcode.Settings.Advanced);
}

// Processor 0 comes from "PDFEngine", the following ones from the numbered "OCREngine" values. The
// key without a digit stands in for digit 1 alone, as far as the engine is concerned.
TEST_P(DrevaLoad, OcrEngineFallsBackOnlyForTheFirstDigit) {
  const std::u16string node = project_node(u"Ocr");
  set(node, u"PDFEngine", Variant(u"Amyuni"));
  set(node, u"OCREngine", Variant(u"Tesseract"));
  set(node, u"OCRLanguage", Variant(u" deu "));
  TvxDrevaProject project;
  ASSERT_TRUE(tools().LoadProject(u"Ocr", project, false, false, false)) << u8(tools().Message);
  // One processor for the PDF engine and one for digit 1, which takes the plain "OCREngine". The
  // remaining digits add nothing.
  ASSERT_EQ(project.Recognition.Processors.size(), 2u);
  EXPECT_EQ(project.Recognition.Processors[0].Engine, vxRE_Amyuni);
  EXPECT_EQ(project.Recognition.Processors[1].Engine, vxRE_Tesseract);
  // The language is trimmed, " deu " to "deu".
  EXPECT_EQ(u8(project.Recognition.Processors[1].Languages), "deu");
  EXPECT_FALSE(project.Recognition.Processors[1].Active);

  // "OCREngine3" adds a processor; its language falls back to "OCRLanguage".
  set(node, u"OCREngine1", Variant(u"FineReader"));
  set(node, u"OCRLanguage1", Variant(u"eng"));
  set(node, u"OCREngine3", Variant(u"FreeOCR"));
  ASSERT_TRUE(tools().LoadProject(u"Ocr", project, false, false, false));
  // Three and not four: "OCREngine2" is not stored and gets no fallback, so it leaves no gap and
  // the engine of digit 3 follows directly at index 2.
  ASSERT_EQ(project.Recognition.Processors.size(), 3u);
  // "OCREngine1" now takes precedence over the plain "OCREngine", which is still stored as
  // Tesseract.
  EXPECT_EQ(project.Recognition.Processors[1].Engine, vxRE_FineReader);
  EXPECT_EQ(u8(project.Recognition.Processors[1].Languages), "eng");
  EXPECT_EQ(project.Recognition.Processors[2].Engine, vxRE_FreeOCR);
  EXPECT_EQ(u8(project.Recognition.Processors[2].Languages), "deu");
}

// The project stores just the name of a mapping; its lines are a value of that name below the
// shared CharMappings node. In "a=b" the character in the middle is skipped, whatever it may
// separate.
TEST_P(DrevaLoad, CharacterMappingsTakeFirstAndThirdCharacterOfEachLine) {
  set(project_node(u"Chars"), u"CharMapping", Variant(u"Ocr fixes"));
  set(u"/velmo/Software/Basics/Data/CharMappings", u"Ocr fixes", Variant(u"a=b\r\nc=d\r\nx\r\n"));
  TvxDrevaProject project;
  ASSERT_TRUE(tools().LoadProject(u"Chars", project, false, false, false)) << u8(tools().Message);
  // Of the three lines "a=b", "c=d" and "x" the last has no third character, and the closing line
  // break adds no entry.
  ASSERT_EQ(project.Recognition.CharMappings.size(), 2u);  // "x" is too short
  EXPECT_EQ(project.Recognition.CharMappings[0].TargetChar, u'a');
  EXPECT_EQ(project.Recognition.CharMappings[0].SourceChar, u'b');
  EXPECT_EQ(project.Recognition.CharMappings[1].TargetChar, u'c');
  EXPECT_EQ(project.Recognition.CharMappings[1].SourceChar, u'd');
}

// The project names its schemes, a scheme lists its members separated by commas, and each member
// may have a node of its own with details. The test leaves some of these nodes out to show what a
// listed name is worth without one.
TEST_P(DrevaLoad, MappingSchemeSubjectFieldsAndTableColumns) {
  const std::u16string node = project_node(u"Lists");
  set(node, u"ExternalFieldMappingScheme", Variant(u"Erp"));
  set(u"/velmo/Schemes/Mappings/Erp", u"Fields", Variant(u"Total,Date"));
  set(u"/velmo/Schemes/Mappings/Erp/Total", u"Source", Variant(u"total"));
  set(u"/velmo/Schemes/Mappings/Erp/Total", u"Target", Variant(u"AMOUNT"));
  set(node, u"FieldScheme", Variant(u"Head"));
  set(u"/velmo/Schemes/Fields/Head", u"SubjectFields", Variant(u"Number,Date"));
  set(node, u"TableFieldScheme", Variant(u"Items"));
  set(u"/velmo/Schemes/Fields/Items", u"Fields", Variant(u"Qty,Missing,Price"));
  set(u"/velmo/Schemes/Fields/Items/Qty", u"TechnicalName", Variant(u"QTY"));
  set(u"/velmo/Schemes/Fields/Items/Qty", u"ExternalField", Variant(u"Quantity"));
  set(u"/velmo/Schemes/Fields/Items/Qty", u"EnhancedFieldType", Variant(u"float"));
  set(u"/velmo/Schemes/Fields/Items/Price", u"TechnicalName", Variant(u"PRICE"));
  set(u"/velmo/Schemes/Fields/Items/Price", u"FieldType", Variant(int32_t{4}));  // Datebox
  // A position field named like a column gives that column its key words.
  set(node + u"/Forms/F/Fields/QTY", u"Scope", Variant(u"Position"));
  set(node + u"/Forms/F/Fields/QTY", u"Keywords", Variant(u"Menge\n Anzahl \n"));

  TvxDrevaProject project;
  ASSERT_TRUE(tools().LoadProject(u"Lists", project, false, false, false)) << u8(tools().Message);
  // "Date" has no node below the mapping scheme, yet it keeps its place in the list with an empty
  // source.
  ASSERT_EQ(project.ExternalProcessor.FieldMappings.size(), 2u);
  EXPECT_EQ(u8(project.ExternalProcessor.FieldMappings[0].Source), "total");
  EXPECT_EQ(u8(project.ExternalProcessor.FieldMappings[0].Target), "AMOUNT");
  EXPECT_EQ(u8(project.ExternalProcessor.FieldMappings[1].Source), "");
  ASSERT_EQ(project.ExportSettings.SubjectFields.size(), 2u);
  // Subject fields are plain names from the list; no nodes are stored for them here.
  EXPECT_EQ(u8(project.ExportSettings.SubjectFields[1]), "Date");

  // "Missing" keeps its slot as well, so fields and header columns match by index: 0 for Qty, 1
  // for Missing, 2 for Price.
  ASSERT_EQ(project.Table.Fields.size(), 3u);
  ASSERT_EQ(project.Table.Header.size(), 3u);
  const TvxDrevaField& qty = project.Table.Fields[0];
  EXPECT_TRUE(qty.Active);
  // The field is named by the "TechnicalName" of its scheme node and not by the list entry "Qty".
  EXPECT_EQ(u8(qty.Name), "QTY");
  EXPECT_EQ(qty.Scope, vxRFS_Position);
  EXPECT_TRUE(qty.SchemeReference);
  EXPECT_EQ(qty.DataType, vxFDT_Float);
  EXPECT_EQ(u8(project.Table.Header[0].Name), "QTY");
  EXPECT_EQ(u8(project.Table.Header[0].ExtName), "Quantity");
  // The type is carried through three stages: "float" in the scheme becomes vxFDT_Float in the
  // field, varDouble in the header and vxMT_Number in the page compiler's column.
  EXPECT_EQ(project.Table.Header[0].VarType, varDouble);
  EXPECT_FALSE(project.Table.Fields[1].Active);  // no scheme node
  // Price has no "EnhancedFieldType", so its type is derived from the older numeric "FieldType".
  EXPECT_EQ(project.Table.Fields[2].DataType, vxFDT_Date);

  // The page compiler's columns are keyed by technical name. The reference points into the project
  // and is used before the next load only; after it the columns are fetched anew.
  const TvxTableColumns& columns = *project.PageCompilerSettings()->TableColumns;
  ASSERT_TRUE(columns.ContainsKey(u"QTY"));
  ASSERT_TRUE(columns.ContainsKey(u"PRICE"));
  EXPECT_EQ(columns.Items(u"QTY")->DataType, vxMT_Number);
  EXPECT_TRUE(columns.Items(u"QTY")->AutoKeyWords);
  EXPECT_EQ(columns.Items(u"PRICE")->DataType, vxMT_DateTime);
  // "Menge\n Anzahl \n" gives two key words: the second is trimmed and the closing line break adds
  // no empty third. They come from the form's field QTY, so the forms have a say in the project's
  // columns.
  ASSERT_EQ(columns.Items(u"QTY")->MasterKeyWords.Count(), 2);
  EXPECT_EQ(u8(columns.Items(u"QTY")->MasterKeyWords.Strings(1)), "Anzahl");
  // The form's table carries the project's header.
  ASSERT_EQ(project.Forms.size(), 1u);
  EXPECT_EQ(project.Forms[0].Table.Header.size(), 3u);

  // Loading again into the same project gives the same columns.
  ASSERT_TRUE(tools().LoadProject(u"Lists", project, false, false, false)) << u8(tools().Message);
  // Two columns, because the inactive "Missing" gets none. Columns or key words that were merely
  // appended on a second load would show up here as higher counts.
  EXPECT_EQ(project.PageCompilerSettings()->TableColumns->Count(), 2);
  EXPECT_EQ(project.PageCompilerSettings()->TableColumns->Items(u"QTY")->MasterKeyWords.Count(), 2);
}

// All three loads go into one project object on purpose: what each leaves standing or empties can
// only be seen against the state before it.
TEST_P(DrevaLoad, TemplateIsReadOnlyWithLoadTemplateAndKeptWithBaseConfigOnly) {
  const std::u16string node = project_node(u"Tpl");
  // The length is given because the data starts with a zero byte; without it the string would end
  // there and be empty. The seven bytes are the three escapes, the blank and "raw".
  const std::string raw("\x00\x01\xff raw", 7);
  set(node + u"/Template", u"FileName", Variant(u"invoice.pdf"));
  // Written directly through the store, as this call also passes the type name "BINARY". The bytes
  // are stored as Base64 text, and the load has to turn them back.
  ASSERT_TRUE(store().SetConfigValue(node + u"/Template", u"RAWData",
                                     Variant(vx::ansi_to_utf16(TvxBase64::StrToBase64(raw, true))),
                                     std::u16string(u"BINARY")));
  set(u"/velmo/Resources/Tpl", u"Greeting", Variant(u"Hello"));
  set(node, u"ResourceNode", Variant(u"/Tpl"));

  TvxDrevaProject project;
  ASSERT_TRUE(tools().LoadProject(u"Tpl", project, true, false, false)) << u8(tools().Message);
  EXPECT_EQ(project.Template.RAWData, raw);
  EXPECT_EQ(u8(project.Template.FileName), "invoice.pdf");
  // The resource node is stored as "/Tpl" and still found below /velmo/Resources.
  EXPECT_EQ(project.Scripting.Resources.size(), 1u);

  // BaseConfigOnly: the template stays as it was, the resources are emptied.
  project.Template.XMLData = "kept";
  // "kept" exists only in memory, so its survival proves that the template was not read again or
  // emptied, although LoadTemplate is set in this call.
  ASSERT_TRUE(tools().LoadProject(u"Tpl", project, true, true, false));
  EXPECT_EQ(project.Template.XMLData, "kept");
  EXPECT_TRUE(project.Scripting.Resources.empty());
  // Without LoadTemplate the template record is emptied.
  ASSERT_TRUE(tools().LoadProject(u"Tpl", project, false, false, false));
  EXPECT_TRUE(project.Template.RAWData.empty());
  EXPECT_TRUE(project.Template.XMLData.empty());
}

// Resources are gathered from the named node and from every depth below it, while the neighbour
// "Other" stays out.
TEST_P(DrevaLoad, ResourcesOfTheNodeAndEveryNodeBelowIt) {
  set(u"/velmo/Resources/Invoices", u"Greeting", Variant(u"Hello"));
  set(u"/velmo/Resources/Invoices/Mail/Texts", u"Footer", Variant(int32_t{42}));
  set(u"/velmo/Resources/Other", u"Greeting", Variant(u"not ours"));
  set(project_node(u"Res"), u"ResourceNode", Variant(u"Invoices"));
  TvxDrevaProject project;
  ASSERT_TRUE(tools().LoadProject(u"Res", project, false, false, false)) << u8(tools().Message);
  // Invoices holds one value itself and one two levels down, hence two. The greeting of "Other"
  // would make it three.
  ASSERT_EQ(project.Scripting.Resources.size(), 2u);
  const TvxScriptResource& greeting = project.Scripting.Resources[0];
  EXPECT_EQ(u8(greeting.Name), "Greeting");
  EXPECT_EQ(u8(greeting.Node), "/velmo/Resources/Invoices");
  EXPECT_EQ(u8(greeting.Content.to_string()), "Hello");
  const TvxScriptResource& footer = project.Scripting.Resources[1];
  // A resource found deeper is named by its path from the resource node plus the value name, while
  // Node holds the full path. This keeps equal value names in different subnodes apart.
  EXPECT_EQ(u8(footer.Name), "Mail/Texts/Footer");
  EXPECT_EQ(u8(footer.Node), "/velmo/Resources/Invoices/Mail/Texts");
  // The content keeps its number and is not turned into text on the way.
  EXPECT_EQ(footer.Content.to_int32(), 42);
}

// The key word "<Resource>Greeting</Resource>" resolves at the resource
// node joined with exactly one "/", with or without a leading "/" stored.
TEST_P(DrevaLoad, KeyWordResourcesResolveUnlessDesignMode) {
  set(u"/velmo/Resources/Invoices", u"Greeting", Variant(u"Dear customer"));
  set(u"/velmo/Resources/Invoices", u"Words", Variant(u"total\nsum"));
  // One row per spelling of the resource node, then one for design mode. "keywords" and
  // "exclusions" are the texts expected after the load, "lines" the expected length of the key
  // word list.
  struct Case {
    std::u16string resource_node;
    bool design_mode;
    std::string keywords, exclusions;
    size_t lines;
  } cases[] = {
      {u"/Invoices", false, "Dear customer", "total\nsum", 1},
      {u"Invoices", false, "Dear customer", "total\nsum", 1},
      {u"Invoices/", false, "Dear customer", "total\nsum", 1},
      {u"Invoices", true, "<Resource>Greeting</Resource>", "<Resource> Words </Resource>", 1},
  };
  // The field is stored once for all rows; only the resource node and the design flag change
  // between them.
  const std::u16string field = project_node(u"Keys", u"Forms/F/Fields/Salutation");
  set(field, u"Keywords", Variant(u"<Resource>Greeting</Resource>"));
  set(field, u"KeywordExclusions", Variant(u"<Resource> Words </Resource>"));
  for (const Case& c : cases) {
    // Names the row in the output of a failure, since the same assertions run for each one.
    SCOPED_TRACE(u8(c.resource_node) + (c.design_mode ? " design" : ""));
    set(project_node(u"Keys"), u"ResourceNode", Variant(c.resource_node));
    // A new project per row, so that no row can pass on the results of the one before.
    TvxDrevaProject project;
    ASSERT_TRUE(tools().LoadProject(u"Keys", project, false, false, c.design_mode)) << u8(tools().Message);
    ASSERT_EQ(project.Forms.size(), 1u);
    ASSERT_EQ(project.Forms[0].Fields.size(), 1u);
    const TvxDrevaField& f = project.Forms[0].Fields[0];
    EXPECT_EQ(u8(f.Keywords), c.keywords);
    EXPECT_EQ(u8(f.KeywordExclusions), c.exclusions);
    ASSERT_EQ(f.KeywordList.size(), c.lines);
    // In design mode the list holds the tag itself as its single line, because it is not replaced
    // by the resource.
    EXPECT_EQ(u8(f.KeywordList[0]), c.keywords);
    // The name inside the tag is trimmed, " Words " to "Words". Its content "total\nsum" is split
    // only after it has replaced the tag and gives two entries; the unresolved tag is one line.
    EXPECT_EQ(f.KeywordExcList.size(), c.design_mode ? 1u : 2u);
  }
}

// Three fields share one form: "Bare" shows the defaults, while "Total" and "Mark" combine their
// own values with those of the field scheme "Head", where a node of the same name is looked up.
TEST_P(DrevaLoad, FieldDefaultsDerivedValuesAndFieldScheme) {
  const std::u16string node = project_node(u"Fields");
  set(node, u"FieldScheme", Variant(u"Head"));
  const std::u16string fields = node + u"/Forms/Invoice/Fields/";
  set(fields + u"Bare", u"Description", Variant(u"nothing else stored"));
  set(fields + u"Total", u"ZoneArea", Variant(u"10,20,300,40"));
  set(fields + u"Total", u"DataType", Variant(u"Number_Float"));
  set(fields + u"Total", u"VerifierString", Variant(u"type=database;table=x"));
  set(fields + u"Total", u"TrainingRelevance", Variant(u"[VXRTR_MANDATORY]"));
  set(fields + u"Total", u"ZonePage", Variant(int32_t{2}));
  set(fields + u"Mark", u"ZoneType", Variant(u"OMR_Oval"));
  set(fields + u"Mark", u"TrainingRelevance", Variant(u"Mandatory"));  // not a full member name
  set(fields + u"Mark", u"BusinessType", Variant(u"NoSuchType"));
  set(u"/velmo/Schemes/Fields/Head/Total", u"Decimals", Variant(int32_t{9}));
  set(u"/velmo/Schemes/Fields/Head/Total", u"Mandatory", Variant(true));
  set(u"/velmo/Schemes/Fields/Head/Total", u"EnhancedFieldType", Variant(u"Currency"));
  set(u"/velmo/Schemes/Fields/Head/Total", u"TrainingKeyField", Variant(true));
  set(u"/velmo/Schemes/Fields/Head/Mark", u"FieldType", Variant(int32_t{1}));  // Checkbox
  set(u"/velmo/Schemes/Fields/Head/Mark", u"CheckBoxTrue", Variant(u" yes "));

  TvxDrevaProject project;
  ASSERT_TRUE(tools().LoadProject(u"Fields", project, false, false, false)) << u8(tools().Message);
  ASSERT_EQ(project.Forms.size(), 1u);
  const TvxDrevaFormDefinition& form = project.Forms[0];
  // The indexes below rely on the order Bare, Mark, Total, which is not the order in which the
  // values were set.
  ASSERT_EQ(form.Fields.size(), 3u);  // the store's name order
  const TvxDrevaField& bare = form.Fields[0];
  const TvxDrevaField& mark = form.Fields[1];
  const TvxDrevaField& total = form.Fields[2];
  ASSERT_EQ(u8(bare.Name), "Bare");

  EXPECT_TRUE(bare.Active);
  EXPECT_EQ(bare.SearchAlgorithm, vxRSA_velmoPatternMatching);
  EXPECT_EQ(bare.SplitEvent, vxRSE_OnChange);
  EXPECT_EQ(bare.Scope, vxRFS_Header);
  EXPECT_EQ(bare.KeywordAccuracy, 90);
  EXPECT_EQ(bare.ClassifyAccuracy, 90);
  EXPECT_EQ(bare.ClassifyMethod, vxRCM_Bayes);
  EXPECT_EQ(bare.FieldType, vxRFT_Extraction);
  EXPECT_EQ(bare.ExtractionType, vxRRT_None);
  EXPECT_EQ(bare.Verifier, vxRVT_None);
  EXPECT_EQ(bare.TrainingRelevance, vxRTR_Optional);
  EXPECT_EQ(bare.CoordinatesMode, vxRCM_Dynamic);  // no zone: dynamic
  // "Head" has no node named "Bare", so there is no scheme reference and the decimals and data
  // type stay at their defaults.
  EXPECT_FALSE(bare.SchemeReference);
  EXPECT_EQ(bare.Decimals, 4);
  EXPECT_EQ(bare.DataType, vxFDT_Text);

  EXPECT_EQ(total.CoordinatesMode, vxRCM_Twips);
  // The stored zone is left, top, width, height. "10,20,300,40" therefore gives right 10 + 300 =
  // 310 and bottom 20 + 40 = 60, with width and height kept as the last two members.
  EXPECT_EQ(total.ZoneArea, (TRelRect{10, 20, 310, 60, 300, 40}));
  // The verifier is derived from the "type=database" part of the verifier string; no separate
  // value is stored for it.
  EXPECT_EQ(total.Verifier, vxRVT_Database);
  // The full member name matches in upper case and within brackets.
  EXPECT_EQ(total.TrainingRelevance, vxRTR_Mandatory);
  EXPECT_EQ(total.OrgZonePage, 2);
  EXPECT_TRUE(total.SchemeReference);
  EXPECT_TRUE(total.Mandatory);
  // The 9 decimals of the scheme come out as 6, neither taken over unchanged nor replaced by the
  // default 4.
  EXPECT_EQ(total.Decimals, 6);
  // The field itself stores "Number_Float", but the type of the scheme wins.
  EXPECT_EQ(total.DataType, vxFDT_Currency);

  // "Mandatory" lacks the prefix of the member name and so falls back to optional, without failing
  // the load.
  EXPECT_EQ(mark.TrainingRelevance, vxRTR_Optional);
  // An unknown business type is likewise no error and ends as undefined.
  EXPECT_EQ(mark.BusinessFieldType, vxRBT_Undefined);
  EXPECT_EQ(mark.SchemeFieldType, vxSFT_Checkbox);
  EXPECT_EQ(u8(mark.BoolTrue), "yes");
  EXPECT_EQ(mark.DataType, vxFDT_Text);  // a check box with texts
  EXPECT_EQ(mark.Decimals, 4);

  // The mark comes from the scheme node, so the scheme must have been applied to the fields before
  // the form collects its key field names.
  ASSERT_EQ(form.Training.KeyFields.size(), 1u);
  EXPECT_EQ(u8(form.Training.KeyFields[0]), "Total");

  // A zone "0,0,0,0" makes a field dynamic too.
  set(fields + u"Total", u"ZoneArea", Variant(u"0,0,0,0"));
  ASSERT_TRUE(tools().LoadProject(u"Fields", project, false, false, false));
  EXPECT_EQ(project.Forms[0].Fields[2].CoordinatesMode, vxRCM_Dynamic);
}

// B names A as its parent and both have a field "Shared". This covers what the parent overrides,
// what the child keeps, and that A itself is not changed by being inherited from.
TEST_P(DrevaLoad, FormInheritsParentFieldsIdAndAnchors) {
  // The path ends with "/", so form names are appended to it directly.
  const std::u16string forms = project_node(u"Inherit", u"Forms/");
  set(forms + u"A", u"Id", Variant(u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"));
  set(forms + u"A", u"Description", Variant(u"form A"));
  set(forms + u"A", u"ImageFormQuality", Variant(int32_t{70}));
  set(forms + u"A/Anchors", u"000", Variant(u"[1,2,3,4]Invoice"));
  set(forms + u"A/Anchors", u"001", Variant(u"[5,6,7,8]Total: [EUR]"));
  set(forms + u"A/Fields/Shared", u"Description", Variant(u"from A"));
  set(forms + u"A/Fields/OnlyA", u"Description", Variant(u"a"));
  set(forms + u"B", u"Parent", Variant(u" A "));
  set(forms + u"B", u"Description", Variant(u"form B"));
  set(forms + u"B/Fields/Shared", u"Description", Variant(u"from B"));
  set(forms + u"B/Fields/OnlyB", u"Description", Variant(u"b"));

  TvxDrevaProject project;
  ASSERT_TRUE(tools().LoadProject(u"Inherit", project, false, false, false)) << u8(tools().Message);
  ASSERT_EQ(project.Forms.size(), 2u);
  const TvxDrevaFormDefinition& b = project.Forms[1];
  EXPECT_EQ(u8(b.Name), "B");
  EXPECT_EQ(u8(b.BackupName), "B");
  // The name is kept with its blanks as stored; it is trimmed only to find the parent's node.
  EXPECT_EQ(u8(b.ParentFormDefinition), " A ");
  // B stores no id. It gets a new one at its own level, which the id of A then replaces in the
  // loaded form.
  EXPECT_EQ(b.Id.str(), "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
  EXPECT_EQ(u8(b.Description), "form A");
  EXPECT_EQ(b.BackgroundForm.ImageQuality, 70);
  ASSERT_EQ(b.Anchors.size(), 2u);
  EXPECT_EQ(u8(b.Anchors[1].Text), "Total: [EUR]");
  EXPECT_EQ(b.Anchors[1].Zone.Left, 5);
  EXPECT_EQ(b.Anchors[1].Zone.Bottom, 8);
  // B's own fields come first in the order of the store, then those of A that B lacks. A's
  // "Shared" is skipped, so there are three and not four.
  ASSERT_EQ(b.Fields.size(), 3u);
  EXPECT_EQ(u8(b.Fields[0].Name), "OnlyB");
  EXPECT_EQ(u8(b.Fields[1].Name), "Shared");
  EXPECT_EQ(u8(b.Fields[1].Description), "from B");
  EXPECT_FALSE(b.Fields[1].IsInherited);
  EXPECT_EQ(u8(b.Fields[2].Name), "OnlyA");
  EXPECT_TRUE(b.Fields[2].IsInherited);
  const TvxDrevaFormDefinition& a = project.Forms[0];
  // A is loaded into its own slot and keeps exactly its two fields, with nothing from B.
  EXPECT_EQ(a.Fields.size(), 2u);
  EXPECT_EQ(a.BackgroundForm.ImageQuality, 70);
  EXPECT_EQ(project.Forms[0].Anchors.size(), 2u);
}

// A parent that does not exist is no error: it behaves like an empty form, and its empty values
// and defaults replace those of the child.
TEST_P(DrevaLoad, ParentWithoutNodeIsCreatedAndGivesItsNewId) {
  set(project_node(u"Orphan", u"Forms/B"), u"Parent", Variant(u"Gone"));
  set(project_node(u"Orphan", u"Forms/B"), u"Description", Variant(u"form B"));
  set(project_node(u"Orphan", u"Forms/B/Anchors"), u"000", Variant(u"[1,1,2,2]x"));
  TvxDrevaProject project;
  ASSERT_TRUE(tools().LoadProject(u"Orphan", project, false, false, false)) << u8(tools().Message);
  // The node "Gone" comes into being during the load, after the list of forms was read, so it is
  // not among the forms of this load.
  ASSERT_EQ(project.Forms.size(), 1u);
  const TvxDrevaFormDefinition& b = project.Forms[0];
  EXPECT_TRUE(exists(project_node(u"Orphan", u"Forms/Gone")));
  const std::string parent_id = u8(text(project_node(u"Orphan", u"Forms/Gone"), u"Id"));
  EXPECT_TRUE(is_new_id(parent_id)) << parent_id;
  // The parent's new id is written to its node and also ends up in the child, so both must agree.
  EXPECT_EQ(b.Id.str(), parent_id);
  // "form B" is replaced by the empty description of the parent, and the child's stored anchor is
  // lost in the same way.
  EXPECT_EQ(u8(b.Description), "");
  EXPECT_TRUE(b.Anchors.empty());
  EXPECT_EQ(b.BackgroundForm.ImageQuality, 90);
  EXPECT_EQ(u8(b.ParentFormDefinition), "Gone");
}

// The second parent is written as "a" in lower case, so the loop is found only if names are
// compared without regard to case.
TEST_P(DrevaLoad, CircularParentsFailTheLoad) {
  set(project_node(u"Loop", u"Forms/A"), u"Parent", Variant(u"B"));
  set(project_node(u"Loop", u"Forms/B"), u"Parent", Variant(u"a"));
  TvxDrevaProject project;
  EXPECT_FALSE(tools().LoadProject(u"Loop", project, false, false, false));
  // rfind with position 0 can match only at the very start, so this tests for a prefix and leaves
  // the rest of the message open. A is loaded first, which makes the chain begin with it.
  EXPECT_EQ(
      u8(tools().Message).rfind("loading Dreva project Loop failed (circular parent form definition (A > B > a)", 0),
      0u)
      << u8(tools().Message);
  EXPECT_FALSE(project.Active());
}

TEST_P(DrevaLoad, UnknownCompilerDefinitionFailsTheLoad) {
  const std::u16string node = project_node(u"Compiler");
  set(node, u"Name", Variant(u"Compiler"));
  set(node, u"PageCompilerDefinition", Variant(u"NoSuchDefinition"));
  // The console has to be in place before the load, or its lines would not reach IntLog.
  TvxConsoleTools& console = console_tools();
  TvxDrevaProject project;
  EXPECT_FALSE(tools().LoadProject(u"Compiler", project, false, false, false));
  EXPECT_EQ(u8(tools().Message).rfind("loading Dreva project Compiler failed (compiler definition", 0), 0u)
      << u8(tools().Message);
  EXPECT_FALSE(project.Active());
  EXPECT_EQ(u8(project.Name()), "Compiler");  // read before the failure
  // Guards the access to the last line, whose index would be -1 in an empty log.
  ASSERT_GT(console.IntLog.Count(), 0);
  // The message is searched for within the line and not compared with it, as the line may carry
  // more than the message.
  EXPECT_NE(console.IntLog.Get(console.IntLog.Count() - 1).find(tools().Message), std::u16string::npos);

  set(node, u"PageCompilerDefinition", Variant(u""));
  // An empty definition is accepted, and this success must also clear the message and the inactive
  // state left by the failure.
  ASSERT_TRUE(tools().LoadProject(u"Compiler", project, false, false, false)) << u8(tools().Message);
  EXPECT_TRUE(tools().Message.empty());
  EXPECT_TRUE(project.Active());
  EXPECT_NE(console.IntLog.Get(console.IntLog.Count() - 1).find(u"project Compiler successfully loaded"),
            std::u16string::npos);
}

// The access key of the outside OCR service is read, but reaches no log
// line and no Message, also when the load fails.
TEST_P(DrevaLoad, OcrApiKeyIsReadButNeverLoggedOrReported) {
  const std::u16string node = project_node(u"Secret");
  set(node, u"FreeOcrApiKey", Variant(u"K3Y-S3CR3T"));
  set(node, u"FreeOcrApiEndPoint", Variant(u"https://ocr.example"));
  // One console collects the lines of both loads, so the loop at the end covers the successful one
  // as well as the failed one.
  TvxConsoleTools& console = console_tools();
  TvxDrevaProject project;
  ASSERT_TRUE(tools().LoadProject(u"Secret", project, false, false, false)) << u8(tools().Message);
  EXPECT_EQ(u8(project.Recognition.FreeOcrApiKey), "K3Y-S3CR3T");
  set(node, u"PageCompilerDefinition", Variant(u"Missing"));
  EXPECT_FALSE(tools().LoadProject(u"Secret", project, false, false, false));
  // Searching for the first characters of the key also finds it if it was cut short.
  EXPECT_EQ(tools().Message.find(u"K3Y"), std::u16string::npos);
  for (int32_t i = 0; i < console.IntLog.Count(); ++i)
    EXPECT_EQ(console.IntLog.Get(i).find(u"K3Y"), std::u16string::npos) << u8(console.IntLog.Get(i));
}

// Of the four stored projects "Off" is inactive and "Broken" cannot be loaded. "One" and "Two"
// store no "Active" value and count as active by default.
TEST_P(DrevaLoad, LoadProjectsTakesActiveProjectsThatLoad) {
  set(project_node(u"One"), u"Name", Variant(u"One"));
  set(project_node(u"Off"), u"Active", Variant(false));
  set(project_node(u"Broken"), u"PageCompilerDefinition", Variant(u"Missing"));
  set(project_node(u"Two"), u"Name", Variant(u"Two"));
  TvxDrevaProjects projects;
  ASSERT_TRUE(tools().LoadProjects(projects, false, false, false)) << u8(tools().Message);
  // The failure of "Broken" neither fails the whole call nor leaves its message behind.
  EXPECT_TRUE(tools().Message.empty());
  EXPECT_EQ(projects.Count(), 2);
  // The collection is keyed by the node name with a leading "/", not by the project's stored name.
  ASSERT_TRUE(projects.ContainsKey(u"/One"));
  ASSERT_TRUE(projects.ContainsKey(u"/Two"));
  EXPECT_EQ(u8(projects.Items(u"/Two")->Name()), "Two");
  EXPECT_FALSE(projects.ContainsKey(u"/Broken"));
  EXPECT_FALSE(projects.ContainsKey(u"/Off"));
}

}  // namespace
