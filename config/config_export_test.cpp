/*
 * Exports configuration trees to real files and checks the bytes, then reads the files back
 * through the import or the package readers. Most comparisons use the text that tree() makes of a
 * subtree, so names, types and values are checked together. A test creates its table, fills a
 * store and exports; several then delete the source or import under another root, so that old rows
 * cannot pass for imported ones. Time comes from the fixture's clock, which a test moves by hand.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <string>
#include <vector>

#include "config/config_export_format.h"
#include "config/config_export_test_util.h"
#include "foundation/vx_base64.h"
#include "foundation/vx_md5.h"
#include "foundation/vx_types.h"
#include "foundation/vx_version_tools.h"
#include "foundation/zip_limits.h"
#include "platform/process/child_process.h"
#include "runtime/script_tools.h"
#include "testing/basic_test_util.h"
#include "testing/process_settings_test_util.h"

namespace {

using vx::test::read_file;
using vx::test::u8;
using vx::test::write_file;
using ConfigExport = vx::test::ConfigExportTest;

// Search parts such as "<Content " end in a blank so that they match opening tags and not
// "</Content>".
size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Changes the first occurrence only and returns the text unchanged when there is none.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The values are picked for what a file format can lose: line breaks, characters beyond 8 bits,
// blank text, types, an empty binary and a slash inside a node name.
void fill_source(TvxConfigManager& s) {
  // XML parsers turn CR LF into LF, so this value survives only if the import restores the line
  // breaks.
  ASSERT_TRUE(s.SetConfigValue(u"/src", u"text", Variant(u"first\r\nsecond\r\nthird")));
  ASSERT_TRUE(s.SetConfigValue(u"/src", u"Größe €", Variant(u"Ærø ✓ 𝄞")));
  // Lost if the file were loaded with white-space text dropped.
  ASSERT_TRUE(s.SetConfigValue(u"/src", u"blank", Variant(u" ")));
  ASSERT_TRUE(s.SetConfigValue(u"/src", u"number", Variant(int32_t(-42))));
  ASSERT_TRUE(s.SetConfigValue(u"/src", u"flag", Variant(true)));
  // Half a day on top of the leap day, so both the date and the time of 12:00 have to come back.
  ASSERT_TRUE(s.SetConfigValue(u"/src", u"day", Variant::FromDate(EncodeDate(2024, 2, 29) + 0.5)));
  // Base64 of the eight bytes ABCDEFGH.
  ASSERT_TRUE(s.SetConfigValue(u"/src/sub", u"bin", Variant(u"QUJDREVGR0g="), std::u16string(u"BINARY")));
  ASSERT_TRUE(s.SetConfigValue(u"/src/sub", u"empty", Variant(u""), std::u16string(u"BINARY")));
  ASSERT_TRUE(s.SetConfigValue(u"/src/sub/a%2Fb", u"deep", Variant(u"x")));
}

// Every format and encoding gives back names, types and values, multi-line
// texts with CR LF, binaries (compressed from format 1.3 on) and nodes with
// "/" in their names.
TEST_P(ConfigExport, RoundTripInEveryFormat) {
  create_table();
  auto s = store();
  fill_source(*s);
  const std::string expected = tree(*s, u"/src");
  // Makes sure the expected text itself holds CR LF; otherwise the comparisons below could agree
  // on a text that had already lost it.
  ASSERT_NE(expected.find("first\r\nsecond"), std::string::npos);
  // The last case shows that an unknown version is written with the header of format 1.5.
  struct Case {
    TvxExportFormatVersion version;
    TCharEncodeType encoding;
    const char* header;
  } cases[] = {
      {vxEFV_V1_2, vxCE_UTF8, "FormatVersion=\"1.2\""},  {vxEFV_V1_2, vxCE_UTF16, "FormatVersion=\"1.2\""},
      {vxEFV_V1_3, vxCE_UTF8, "FormatVersion=\"1.3\""},  {vxEFV_V1_4, vxCE_UTF16, "FormatVersion=\"1.4\""},
      {vxEFV_V1_5, vxCE_UTF8, "FormatVersion=\"1.5\""},  {vxEFV_Unknown, vxCE_UTF8, "FormatVersion=\"1.5\""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header + std::string(c.encoding == vxCE_UTF8 ? " UTF-8" : " UTF-16"));
    const std::string file = folder_ / ("out" + std::to_string(n) + ".xml");
    ASSERT_TRUE(export_plain(*s, u"/src", file, c.version, c.encoding)) << u8(s->Message);
    std::string bytes = read_file(file);
    if (c.encoding == vxCE_UTF16) {
      // FF FE is the byte order mark of little-endian UTF-16. The code units after it are
      // converted to UTF-8, so that the searches below serve both encodings.
      ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
      bytes = vx::utf16_to_utf8(std::u16string(reinterpret_cast<const char16_t*>(bytes.data() + 2), (bytes.size() - 2) / 2));
      EXPECT_NE(bytes.find("encoding=\"UTF-16\""), std::string::npos);
    } else {
      EXPECT_NE(bytes.find("encoding=\"UTF-8\""), std::string::npos);
    }
    EXPECT_NE(bytes.find(c.header), std::string::npos);
    // An empty binary has neither text nor a Compressed mark, in any format.
    EXPECT_NE(bytes.find("<Property Name=\"empty\" DataType=\"BINARY\"/>"), std::string::npos);
    // The one compressed value is "bin". Format 1.2 leaves its Base64 text as it is, the empty
    // binary is not compressed, and the remaining texts are plain.
    EXPECT_EQ(count_of(bytes, "Compressed=\"true\""), c.version == vxEFV_V1_2 ? 0u : 1u);
    if (c.version == vxEFV_V1_2 && c.encoding == vxCE_UTF8) {  // UTF-8 bytes as 8-bit characters
      // The bytes C3 B6 C3 9F are the UTF-8 form of "öß", here one character per byte. The literal
      // is split because "e" would otherwise be read as a further digit of the escape \x9F.
      EXPECT_NE(bytes.find(vx::utf16_to_utf8(vx::ansi_to_utf16("Gr\xC3\xB6\xC3\x9F" "e"))), std::string::npos);
    }
    // A new target for each case, so nodes left by an earlier import cannot make a later one look
    // right.
    const std::u16string target = u"/dst" + vx::utf8_to_utf16(std::to_string(n++));
    ASSERT_TRUE(import(*s, target, file)) << u8(s->Message);
    EXPECT_EQ(tree(*s, target), expected);
  }
}

// Defaults, exclusions (node with subtree, single value, any case), the
// value filter, script nodes' own values and script locking.
TEST_P(ConfigExport, WhatAnExportLeavesOutOrReplaces) {
  create_table();
  auto s = store();
  ASSERT_TRUE(s->SetConfigValue(u"/src", u"keep", Variant(u"1")));
  ASSERT_TRUE(s->SetConfigValue(u"/src", u"secret", Variant(u"2")));
  ASSERT_TRUE(s->SetConfigValue(u"/src", u"host", Variant(u"prod.example")));
  ASSERT_TRUE(s->SetConfigValue(u"/src/skip", u"v", Variant(u"3")));
  ASSERT_TRUE(s->SetConfigValue(u"/src/skip/below", u"v", Variant(u"4")));
  // Written in other letter case and with a final slash: it must take out /src/skip together with
  // /src/skip/below.
  ASSERT_TRUE(s->SetConfigValue(u"/velmo/Classes/Behaviour/Export/Exclusions", u"/SRC/Skip/", Variant(u"")));
  // Without the final slash the entry names a value, not a node.
  ASSERT_TRUE(s->SetConfigValue(u"/velmo/Classes/Behaviour/Export/Exclusions", u"/src/SECRET", Variant(u"")));
  // The default is a number while the stored host is a text, so the type in the file has to change
  // along with the value.
  ASSERT_TRUE(s->SetConfigValue(u"/velmo/Classes/Behaviour/Export/Defaults", u"/src/host", Variant(int32_t(7))));
  const std::string file = folder_ / "out.xml";
  ASSERT_TRUE(export_plain(*s, u"/src", file)) << u8(s->Message);
  ASSERT_TRUE(import(*s, u"/dst", file));
  EXPECT_EQ(tree(*s, u"/dst"), ":host(INT)=7;:keep(UCS4STR)=1;");

  // Only listed values; every element says it is incomplete.
  TStringList valid;
  // Upper case on purpose: the filter must still find the values named "keep".
  valid.Add(u"KEEP");
  ASSERT_TRUE(s->SetConfigValue(u"/src/other", u"keep", Variant(u"5")));
  ASSERT_TRUE(s->Export(u"/src", vx::utf8_to_utf16(file), true, false, u"", u"", u"", false, vxCE_UTF8, nullptr, &valid,
                        vxPDT_PlainText, false, "", false, u"", vxEFV_V1_5));
  const std::string filtered = read_file(file);
  // One "keep" in /src and one in /src/other; /src/skip is still excluded while the filter is in
  // use.
  EXPECT_EQ(count_of(filtered, "<Property "), 2u) << filtered;
  EXPECT_EQ(count_of(filtered, "Complete=\"false\""), 2u) << filtered;  // Content and Node "other"
  const Tv4PackageInformation details = s->GetPackageDetails(vx::utf8_to_utf16(file), true);
  // The first entry stands for Content, the exported root, and the second for the Node element
  // below it.
  ASSERT_EQ(details.NodeList.size(), 2u);
  EXPECT_FALSE(details.NodeList[0].Complete);
  EXPECT_TRUE(details.NodeList[0].RootNode);
  EXPECT_TRUE(details.NodeList[0].HasSubNodes);
  EXPECT_EQ(u8(details.NodeList[1].NodeName), "src/other/");
  EXPECT_EQ(details.NodeList[1].Properties, std::vector<std::u16string>{u"keep"});

  // Script nodes: bookkeeping values and Redirect stay home; the script is
  // locked in the file only.
  const std::u16string script = u"/velmo/Scripts/Process/Job";
  ASSERT_TRUE(s->SetConfigValue(script, u"Script", Variant(u"begin Ünïcode; end.")));
  for (const char16_t* name : {u"ScriptBackup", u"LockDate", u"LockUser", u"Markers", u"Redirect"})
    ASSERT_TRUE(s->SetConfigValue(script, name, Variant(u"x")));
  ASSERT_TRUE(s->Export(script, vx::utf8_to_utf16(file), true, false, u"", u"", u"", false, vxCE_UTF8, nullptr, nullptr,
                        vxPDT_PlainText, true, "pw", false, u"", vxEFV_V1_5));
  const std::string before = tree(*s, script);
  // /copy is no script node, so the import drops nothing there and the two values found below are
  // exactly what the file carried.
  ASSERT_TRUE(import(*s, u"/copy", file));
  TProperties copied;
  ASSERT_TRUE(s->GetNodeProperties(u"/copy", copied, true, false, false, u"", "", false, true, false));
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_EQ(u8(copied[0].Name), "Script");
  EXPECT_EQ(u8(copied[1].Name), "Secured");
  EXPECT_TRUE(TvxTypes::VarToBoolean(copied[1].Value));
  const std::string locked = vx::utf16_to_utf8(copied[0].Value.to_string());
  // The locked text carries the MD5 of the password, which is what the export hands to the
  // locking, and not "pw" itself.
  EXPECT_EQ(TvxScriptTools::GetScriptPassword(locked), TvxMD5::GetMD5FromString("pw"));
  EXPECT_EQ(TvxScriptTools::UnlockScript(locked, true), "begin Ünïcode; end.");
  EXPECT_EQ(tree(*s, script), before);
  // Had the export locked the stored script too, a Secured value would be here.
  EXPECT_FALSE(s->ConfigValueExists(script, u"Secured"));

  // Redirect in a file is not imported into a script node either.
  write_file(file, R"(<v4Document FormatVersion="1.5" Type="Default"><Content RootNode="/velmo/Scripts/Fields/F">)"
                   R"(<Property Name="Redirect" DataType="UCS4STR">/x</Property>)"
                   R"(<Property Name="Script" DataType="UCS4STR">s</Property></Content></v4Document>)");
  // With an empty target, the RootNode in the file decides where the values go.
  ASSERT_TRUE(import(*s, u"", file));
  EXPECT_EQ(tree(*s, u"/velmo/Scripts/Fields/F"), ":Script(UCS4STR)=s;");
}

// Packages: a second export without OverwritePackage adds its Content
// under the first header; the header reads back and passes the digest
// test; with OverwritePackage, or as a plain export, the file is new.
TEST_P(ConfigExport, PackageFiles) {
  create_table();
  auto s = store();
  ASSERT_TRUE(s->SetConfigValue(u"/one", u"a", Variant(u"1")));
  ASSERT_TRUE(s->SetConfigValue(u"/two/sub", u"b", Variant(u"2")));
  const std::string file = folder_ / "pkg.xml";
  // A fixed start time makes PackageDate predictable.
  clock_->set_unix_msecs(1700000000000);
  ASSERT_TRUE(export_package(*s, u"/one", folder_ / "pkg.txt", false)) << u8(s->Message);  // written as .xml
  const std::string first = read_file(file);
  // One hour on, a header written anew would show another PackageDate, and the comparison of both
  // headers would notice.
  clock_->advance_msecs(3600 * 1000);
  ASSERT_TRUE(export_package(*s, u"/two", file, false));
  const std::string both = read_file(file);
  EXPECT_EQ(count_of(both, "<v4Document "), 1u);
  EXPECT_EQ(count_of(both, "<Content "), 2u);
  // Everything before the first Content must match to the byte: the second export adds to the file
  // but leaves name, id, date and digest alone.
  EXPECT_EQ(both.substr(0, both.find("<Content")), first.substr(0, first.find("<Content")));

  Tv4PackageInformation info;
  s->GetPackageInformation(vx::utf8_to_utf16(file), info);
  EXPECT_EQ(u8(s->Message), "");
  EXPECT_TRUE(info.IsPackage);
  EXPECT_EQ(u8(info.Name), "Demo");
  EXPECT_EQ(u8(TvxVersionTools::GetVersionStr(info.Version)), "1.2.3.4");
  EXPECT_EQ(info.Id.size(), 32u);
  // What the reader returns is looked up in the first file, since that is the export that created
  // the header.
  EXPECT_NE(first.find("PackageId=\"" + info.Id.str() + "\""), std::string::npos);
  EXPECT_NE(first.find("Hash=\"" + info.Hash.str() + "\""), std::string::npos);
  EXPECT_NE(first.find("PackageDate=\"" + u8(vx::export_date_text(info.Date)) + "\""), std::string::npos);
  EXPECT_EQ(info.FormatVersion, vxEFV_V1_5);
  EXPECT_EQ(info.DescriptionType, vxPDT_MarkDown);
  // The parser delivers LF, and the reader turns it back into CR LF.
  EXPECT_EQ(u8(info.Description), "line one\r\nline two");
  EXPECT_EQ(u8(info.FileName), file);

  bool is_package = false;
  std::u16string text, type, name, version, id;
  TvxPackageNodes nodes;
  // This overload returns the header as texts, so the version is compared without GetVersionStr.
  ASSERT_TRUE(s->GetPackageDetails(vx::utf8_to_utf16(file), is_package, text, type, name, version, id, nodes));
  EXPECT_EQ(u8(type), "MarkDown");
  EXPECT_EQ(u8(version), "1.2.3.4");
  // Two Content elements give three nodes. "two" is listed although it has no values of its own,
  // because it is the root of the second Content.
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(u8(nodes[0].NodeName + u"|" + nodes[1].NodeName + u"|" + nodes[2].NodeName), "one/|two/|two/sub/");

  ASSERT_TRUE(export_package(*s, u"/two", file, true));
  EXPECT_EQ(count_of(read_file(file), "<Content "), 1u);
  ASSERT_TRUE(export_plain(*s, u"/one", file));
  EXPECT_EQ(count_of(read_file(file), "<Content "), 1u);
  // A plain export over a package leaves no trace of it: neither the type nor any Package
  // attribute remains.
  EXPECT_EQ(count_of(read_file(file), "Package"), 0u);
}

// The header reader: digest test, format and description texts, other roots.
TEST_P(ConfigExport, PackageHeaders) {
  create_table();
  auto s = store();
  ASSERT_TRUE(s->SetConfigValue(u"/one", u"a", Variant(u"1")));
  const std::string file = folder_ / "pkg.xml";
  ASSERT_TRUE(export_package(*s, u"/one", file, true));
  const std::string good = read_file(file);
  // Six is the length of the text Hash=" and 32 the number of digits in an MD5 digest.
  const std::string hash = good.substr(good.find("Hash=\"") + 6, 32);
  // The message quotes the digest found in the file, not the computed one. It is therefore the
  // original when another attribute was altered, and other_hash when the digest itself was.
  const std::string mismatch = "Package hash mismatch (" + hash + ")!";
  // Swaps the first digit for a different one, so the digest keeps its length and form and can
  // fail only by its value.
  const std::string other_hash = (hash[0] == '0' ? "1" : "0") + hash.substr(1);
  struct Case {
    std::string from, to, message;
  } cases[] = {
      {"PackageVersion=\"1.2.3.4\"", "PackageVersion=\"1.2.3.5\"", mismatch},
      {"PackageName=\"Demo\"", "PackageName=\"demo\"", mismatch},
      {"PackageDate=\"", "PackageDate=\"1", "Package hash mismatch (" + hash + ")!"},
      {"Hash=\"" + hash, "Hash=\"" + other_hash, "Package hash mismatch (" + other_hash + ")!"},
      {"Type=\"Package\"", "Type=\"Default\"", ""},  // a plain export is never tested
      {"Hash=\"" + hash, "Hash=\"  ", ""},           // nor a blank digest
      {"<v4Document", "<v5Document", "Unknown XML filetype!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string text = replaced(good, c.from, c.to);
    // The closing tag has to follow, or the parser would refuse the file before the root name was
    // looked at.
    if (c.from == "<v4Document") text = replaced(text, "</v4Document>", "</v5Document>");
    write_file(file, text);
    Tv4PackageInformation info;
    // Cleared so that the cases expecting no message do not see the one left by the case before.
    s->Message.clear();
    s->RaiseExceptions = false;
    s->GetPackageInformation(vx::utf8_to_utf16(file), info);
    EXPECT_EQ(u8(s->Message), c.message);
    // The same file is read a second time, because the reader reports by message or by exception
    // depending on this switch.
    s->RaiseExceptions = true;
    if (c.message.empty()) {
      EXPECT_NO_THROW(s->GetPackageInformation(vx::utf8_to_utf16(file), info));
    } else {
      EXPECT_THROW(s->GetPackageInformation(vx::utf8_to_utf16(file), info), Exception);
    }
  }
  s->RaiseExceptions = false;

  // The expected results show the fallbacks: no Info, or Info without Contains, counts as
  // Markdown; a name such as "html" gives the unknown type; format "1.6" gives the unknown
  // version. Letter case in Contains does not matter.
  struct Texts {
    const char* info;
    const char* format;
    TvxExportFormatVersion version;
    TvxPackageDescriptionType type;
  } texts[] = {
      {"<Info Contains=\"markdown\">a\nb</Info>", "1.6", vxEFV_Unknown, vxPDT_MarkDown},
      {"<Info>a\nb</Info>", "1.2", vxEFV_V1_2, vxPDT_MarkDown},
      {"", "1.3", vxEFV_V1_3, vxPDT_MarkDown},
      {"<Info Contains=\"RICHTEXT\">a\nb</Info>", "Unknown", vxEFV_Unknown, vxPDT_RichText},
      {"<Info Contains=\"html\">a\nb</Info>", "1.4", vxEFV_V1_4, vxPDT_Unknown},
  };
  for (const Texts& t : texts) {
    SCOPED_TRACE(t.info);
    write_file(file, std::string("<v4Document FormatVersion=\"") + t.format + "\" Type=\"Default\">" + t.info +
                         "</v4Document>");
    Tv4PackageInformation info;
    s->GetPackageInformation(vx::utf8_to_utf16(file), info);
    EXPECT_EQ(info.FormatVersion, t.version);
    EXPECT_EQ(info.DescriptionType, t.type);
    // The files hold a bare LF, the description CR LF. An empty info text starts with the
    // terminating zero and so expects an empty description.
    EXPECT_EQ(u8(info.Description), *t.info ? "a\r\nb" : "");
  }
  EXPECT_EQ(u8(TvxConfigManager::GetExportFormatVersionStr(vxEFV_Unknown)), "Unknown");
  EXPECT_EQ(u8(TvxConfigManager::GetPackageDescriptionTypeStr(vxPDT_Unknown)), "");
}

// Import options and bookkeeping: Overwrite off adds only what is missing,
// KeepUserContent keeps values a user changed, a package records itself,
// a Description becomes customer help, the release test refuses newer
// packages before anything is written.
TEST_P(ConfigExport, ImportOptionsAndPackageRecords) {
  create_table();
  auto s = store();
  ASSERT_TRUE(s->SetConfigValue(u"/pkg", u"a", Variant(u"new a")));
  ASSERT_TRUE(s->SetConfigValue(u"/pkg", u"b", Variant(u"new b")));
  ASSERT_TRUE(s->SetConfigValue(u"/pkg", u"Description", Variant(u"what it is")));
  ASSERT_TRUE(s->SetConfigValue(u"/pkg/child", u"c", Variant(u"new c")));
  const std::string file = folder_ / "pkg.xml";
  ASSERT_TRUE(export_package(*s, u"/pkg", file, true));
  // Removes the source, so that what stands under /pkg later comes from the lines below or from
  // the file.
  ASSERT_TRUE(s->DeleteConfigTree(u"/pkg"));

  ASSERT_TRUE(s->SetConfigValue(u"/pkg", u"a", Variant(u"old a")));
  // Tracking is on for this one value only. It records alice as the user of "b", while "a" has no
  // recorded user; the import with KeepUserContent further down depends on that difference.
  s->TrackChanges = true;
  s->Username = u"alice";
  ASSERT_TRUE(s->SetConfigValue(u"/pkg", u"b", Variant(u"user b"), std::u16string(u"UCS4STR")));
  s->TrackChanges = false;
  s->Username = u"me";
  // The target is named "/ignored" because a package goes to its own root, /pkg.
  ASSERT_TRUE(import(*s, u"/ignored", file, false));
  // "a" and "b" exist and keep their values; Description and the child's "c" were missing and are
  // added.
  EXPECT_EQ(tree(*s, u"/pkg"),
            ":a(UCS4STR)=old a;:b(UCS4STR)=user b;:Description(UCS4STR)=what it is;/child:c(UCS4STR)=new c;");
  // The import must leave the store's own settings as it found them.
  EXPECT_FALSE(s->TrackChanges);
  EXPECT_EQ(u8(s->Username), "me");

  std::u16string info;
  std::vector<std::string> called;
  ASSERT_TRUE(s->Import(u"", vx::utf8_to_utf16(file), info, [&](const std::u16string& n) { called.push_back(u8(n)); },
                        true, true, false, true, false));
  // Overwriting is on now, so "a" takes the new value, but "b" stays because a user changed it.
  EXPECT_EQ(tree(*s, u"/pkg"),
            ":a(UCS4STR)=new a;:b(UCS4STR)=user b;:Description(UCS4STR)=what it is;/child:c(UCS4STR)=new c;");
  // The callback hears of the values that are written, by full path. "b" is absent because it was
  // kept.
  EXPECT_EQ(called, (std::vector<std::string>{"/pkg/a", "/pkg/Description", "/pkg/child/c"}));
  // The help entry is a value whose name is the node's path with a final slash.
  EXPECT_EQ(u8(s->GetConfigValue(u"/velmo/Classes/Help/Context/Customer", u"/pkg/", Variant(u""), false).to_string()),
            "what it is");
  const std::u16string details = u"/velmo/Classes/Packages/Details/Demo/1.2.3.4";
  EXPECT_EQ(u8(s->GetConfigValue(details, u"RootNode", Variant(u""), false).to_string()), "/pkg");
  EXPECT_EQ(u8(s->GetConfigValue(details, u"PackageVersion", Variant(u""), false).to_string()), "1.2.3.4");
  EXPECT_TRUE(s->ConfigValueExists(details, u"ImportDate"));
  // PackageData is the whole file in Base64, so decoding it must give the file's bytes exactly.
  EXPECT_EQ(TvxBase64::Base64ToStr(vx::utf16_to_utf8(
                s->GetConfigValue(details, u"PackageData", Variant(u""), false).to_string())),
            read_file(file));
  EXPECT_EQ(u8(s->GetConfigValue(u"/velmo/Classes/Packages/Summary", u"Demo", Variant(u""), false).to_string()),
            "1.2.3.4");

  // The tests' program is release 9999.9999.1.0.
  ASSERT_TRUE(export_package(*s, u"/pkg", file, true, u"10000.0.0.0"));
  // With the tree gone, the check after the refused import can show that nothing was written.
  ASSERT_TRUE(s->DeleteConfigTree(u"/pkg"));
  EXPECT_FALSE(import(*s, u"", file));
  // 10000 is higher than 9999 only as a number; compared as text it would come first and the
  // package would be let in.
  EXPECT_EQ(u8(s->Message), "importing this package requires release 10000.0.0.0 or higher!");
  EXPECT_FALSE(s->NodeExists(u"/pkg", false));
  s->RaiseExceptions = true;
  EXPECT_THROW(import(*s, u"", file), Exception);
  s->RaiseExceptions = false;
  // The same file goes in once the last argument waives the release test.
  EXPECT_TRUE(import(*s, u"", file, true, true)) << u8(s->Message);
  // A required release equal to the program's own is accepted.
  ASSERT_TRUE(export_package(*s, u"/pkg", file, true, u"9999.9999.1.0"));
  EXPECT_TRUE(import(*s, u"", file));
}

// A file without (or with an unknown) format version fails at its first
// Property; nothing of that Content is written. A missing file is false
// without a message.
TEST_P(ConfigExport, UnknownFormatVersionWritesNothing) {
  create_table();
  auto s = store();
  const std::string file = folder_ / "bad.xml";
  // One header has no version at all, the other a version the import does not know; both must end
  // in the same way.
  for (const char* header : {"<v4Document Type=\"Default\">", "<v4Document FormatVersion=\"1.6\">"}) {
    SCOPED_TRACE(header);
    write_file(file, std::string(header) + "<Content RootNode=\"/bad\"><Node Name=\"n\">" +
                         "<Property Name=\"a\" DataType=\"UCS4STR\">1</Property></Node></Content></v4Document>");
    EXPECT_FALSE(import(*s, u"", file));
    EXPECT_EQ(u8(s->Message), "unknown v4 import format version");
    // The Node element stands before the failing Property, yet not even the root node may have
    // been created.
    EXPECT_FALSE(s->NodeExists(u"/bad", false));
  }
  // A text set beforehand shows that a missing file leaves the message alone, where clearing it
  // would go unnoticed with an empty one.
  s->Message = u"kept";
  EXPECT_FALSE(import(*s, u"", folder_ / "missing.xml"));
  EXPECT_EQ(u8(s->Message), "kept");
}

// The messages of `xmllint --noout file`, or "" when the file is well-formed.
std::string xmllint_complaints(const std::string& file, const std::string& log) {
  vx::SpawnOptions options;
  options.std_handles = vx::StdHandles::file;
  options.output_file = log;
  vx::ChildProcess child;
  // A parser that cannot be started gives a complaint too, so the test fails instead of passing
  // without a check.
  if (!vx::start_process({"xmllint", "--noout", file}, options, child)) return "xmllint did not start";
  uint32_t code = 0;
  // The wait is bounded, so a parser that hangs cannot stop the test run.
  if (!child.wait(std::chrono::seconds(30), code)) return "xmllint did not end";
  return code == 0 ? std::string() : "exit code " + std::to_string(code) + ": " + read_file(log);
}

// Characters XML 1.0 does not allow travel in a form that other parsers
// accept as well, and come back unchanged; plain texts stay plain.
TEST_P(ConfigExport, ValuesWithCharactersXmlDoesNotAllow) {
  create_table();
  auto s = store();
  // U+0001, U+0008 and U+FFFE are the characters XML 1.0 forbids. The pair for U+1D11E is allowed,
  // and the CR LF next to a lone LF shows that the compressed form keeps line breaks exactly,
  // without making them uniform.
  const std::u16string odd = u"a\u0001b\u0008c\uFFFEd \U0001D11E\r\ne\nf";
  ASSERT_TRUE(s->SetConfigValue(u"/src", u"odd", Variant(odd)));
  // Characters beyond ASCII and a proper surrogate pair are no reason to compress, so this value
  // must stay readable in the file.
  ASSERT_TRUE(s->SetConfigValue(u"/src", u"plain", Variant(u"x\u00e9 \U0001D11E")));
  // SQLite's own conversion of stored text reads U+FFFE back as U+FFFD,
  // before any export; the export keeps what the store gives.
  std::u16string stored = odd;
  // Index 5 is U+FFFE: a, U+0001, b, U+0008 and c take the places 0 to 4.
  if (GetParam() == vx::DbEngine::sqlite) stored[5] = u'\uFFFD';
  ASSERT_EQ(s->GetConfigValue(u"/src", u"odd", Variant(u""), false).to_string(), stored);
  struct Case {
    TvxExportFormatVersion version;
    TCharEncodeType encoding;
  } cases[] = {{vxEFV_V1_5, vxCE_UTF8}, {vxEFV_V1_5, vxCE_UTF16}, {vxEFV_V1_2, vxCE_UTF8}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    const std::string file = folder_ / ("odd" + std::to_string(n) + ".xml");
    ASSERT_TRUE(export_plain(*s, u"/src", file, c.version, c.encoding)) << u8(s->Message);
    EXPECT_EQ(xmllint_complaints(file, folder_ / "xmllint.txt"), "");
    // In a UTF-16 file the bytes of the searched text do not stand side by side, so the count is
    // made in UTF-8 files alone.
    if (c.encoding == vxCE_UTF8) {
      // One for "odd" and none for "plain", in format 1.2 as well.
      EXPECT_EQ(count_of(read_file(file), "Compressed=\"true\""), 1u);
    }
    const std::u16string target = u"/dst" + vx::utf8_to_utf16(std::to_string(n++));
    ASSERT_TRUE(import(*s, target, file)) << u8(s->Message);
    EXPECT_EQ(s->GetConfigValue(target, u"odd", Variant(u""), false).to_string(), stored);
    EXPECT_EQ(tree(*s, target), tree(*s, u"/src"));
  }
}

// An export that fails after its document was begun, or whose target is
// in use, leaves the existing file as it was.
TEST_P(ConfigExport, FailedExportKeepsTheOldFile) {
  create_table();
  auto s = store();
  ASSERT_TRUE(s->SetConfigValue(u"/src/sub", u"a", Variant(u"1")));
  const std::string file = folder_ / "keep.xml";
  // This is not XML, so the test also shows that a plain export does not need to read the file it
  // replaces.
  write_file(file, "old backup");
  // Throws at the child node, when the root's element already exists in the document but the file
  // has not been touched.
  const auto failing = [](const std::u16string& node) {
    if (node == u"/src/sub") throw Exception("disk full");
  };
  EXPECT_FALSE(s->Export(u"/src", vx::utf8_to_utf16(file), true, false, u"", u"", u"", false, vxCE_UTF8, failing,
                         nullptr, vxPDT_PlainText, false, "", false, u"", vxEFV_V1_5));
  EXPECT_EQ(u8(s->Message), "disk full");
  EXPECT_EQ(read_file(file), "old backup");
  chmod(file.c_str(), 0444);  // read-only counts as in use
  EXPECT_FALSE(export_plain(*s, u"/src", file));
  EXPECT_EQ(u8(s->Message), "file " + file + " is in use");
  EXPECT_EQ(read_file(file), "old backup");
  // Neither failed export may leave a temporary file beside the target.
  for (const std::string& name : files_in(folder_.path())) EXPECT_EQ(name.find("vxtmp"), std::string::npos) << name;
}

// Writes a ZIP archive with the given members.
void write_zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members) {
  int error = 0;
  // Truncating starts an empty archive, so the members of an earlier call with the same path do
  // not remain.
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, data] : members) {
    // The final 0 leaves the buffer with the caller. libzip reads it no earlier than zip_close, so
    // the members must stay alive until then; a reference to the caller's vector ensures this.
    zip_source_t* source = zip_source_buffer(z, data.data(), data.size(), 0);
    ASSERT_GE(zip_file_add(z, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
  }
  // The archive is written here, so errors in the data show up at this call and not when a member
  // is added.
  ASSERT_EQ(zip_close(z), 0);
}

// A ZIP archive imports every member and leaves nothing in the temp
// folder; a member name that leaves the folder refuses the whole archive.
TEST_P(ConfigExport, ZipArchives) {
  create_table();
  auto s = store();
  ASSERT_TRUE(s->SetConfigValue(u"/one", u"a", Variant(u"1")));
  ASSERT_TRUE(s->SetConfigValue(u"/two", u"b", Variant(u"2")));
  ASSERT_TRUE(export_plain(*s, u"/one", folder_ / "one.xml"));
  ASSERT_TRUE(export_plain(*s, u"/two", folder_ / "two.xml"));
  // Both sources are deleted, so the trees compared after the import can come only from the
  // archive.
  ASSERT_TRUE(s->DeleteConfigTree(u"/one"));
  ASSERT_TRUE(s->DeleteConfigTree(u"/two"));
  const std::string one = read_file(folder_ / "one.xml"), two = read_file(folder_ / "two.xml");
  // The upper-case extension shows that an archive is recognised in any letter case.
  const std::string archive = folder_ / "pkgs.ZIP";
  // A member in a folder, an entry for a folder itself, and two members with the same file name in
  // different folders, which must not get in each other's way when extracted.
  write_zip(archive, {{"sub/one.xml", one}, {"folder/", ""}, {"two.xml", two}, {"x/two.xml", two}});
  ASSERT_TRUE(import(*s, u"", archive)) << u8(s->Message);
  EXPECT_EQ(tree(*s, u"/one") + tree(*s, u"/two"), ":a(UCS4STR)=1;:b(UCS4STR)=2;");
  EXPECT_EQ(files_in(temp_), std::vector<std::string>{});

  ASSERT_TRUE(s->DeleteConfigTree(u"/one"));
  // The ways out of a folder: a step up, an absolute path, more steps up than down, a drive letter
  // and a backslash as separator.
  for (const char* evil : {"../evil.xml", "/abs/evil.xml", "a/../../evil.xml", "C:evil.xml", "..\\evil.xml"}) {
    SCOPED_TRACE(evil);
    // The good member comes first. That /one is still missing afterwards shows that the names are
    // checked before any member is imported.
    write_zip(archive, {{"one.xml", one}, {evil, two}});
    EXPECT_FALSE(import(*s, u"", archive));
    EXPECT_EQ(u8(s->Message), std::string("archive member name ") + evil + " refused");
    EXPECT_FALSE(s->NodeExists(u"/one", false));
    EXPECT_EQ(files_in(temp_), std::vector<std::string>{});
  }
  EXPECT_FALSE(std::filesystem::exists(folder_ / "evil.xml"));

  // The extraction limits hold here too.
  write_zip(archive, {{"one.xml", one}, {"two.xml", two}});
  // The limits hold for the whole process; the saver puts the old ones back when the test ends.
  vx::test::ProcessSettingsSaver saver;
  // Each case breaks one limit alone: the first allows one byte less than both files need but ten
  // entries, the second has room for the bytes but allows one entry where the archive has two.
  struct Limit {
    uint64_t bytes, entries;
    const char* message;
  } limits[] = {{one.size() + two.size() - 1, 10, "zip extraction limit exceeded"}, {1 << 20, 1, "too many zip entries"}};
  for (const Limit& l : limits) {
    SCOPED_TRACE(l.message);
    vx::set_zip_limits({l.bytes, l.entries});
    EXPECT_FALSE(import(*s, u"", archive));
    EXPECT_EQ(u8(s->Message), l.message);
    EXPECT_FALSE(s->NodeExists(u"/one", false));
    EXPECT_EQ(files_in(temp_), std::vector<std::string>{});
  }
}

}  // namespace

// Runs the tests above once for each database engine; GetParam tells a test which one it has.
VX_INSTANTIATE_DB_ENGINES(ConfigExport);
